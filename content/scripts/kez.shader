// Shaders of the Playground level. Names match the level's texture names; images live in
// textures/ of the content folder.

// Sky: six box images textures/sky/kezsky_rt, _lf, _ft, _bk, _up, _dn.
textures/kez/sky
{
	qer_editorimage textures/sky/kezsky_up.jpg
	surfaceparm sky
	surfaceparm noimpact
	surfaceparm nolightmap
	skyparms textures/sky/kezsky - -
	// a slowly drifting cloud layer over the box
	{
		map textures/sky/kezsky_up.jpg
		tcMod scale 2 2
		tcMod scroll 0.01 0.005
		blendfunc add
	}
}

// Pool water: translucent, slowly drifting ripples.
textures/kez/water
{
	qer_editorimage textures/kez/water.tga
	qer_trans 0.5
	surfaceparm trans
	surfaceparm water
	surfaceparm nonsolid
	surfaceparm nolightmap
	cull disable
	deformVertexes wave 64 sin 0 0.5 0 0.25
	{
		map textures/kez/water.tga
		blendfunc blend
		rgbGen identity
		tcmod scroll 0.02 0.01
		tcmod turb 0 0.05 0 0.2
	}
}

// Arena walls: image over a lightmap.
textures/kez/wall
{
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/kez/wall.jpg
		blendFunc GL_DST_COLOR GL_ZERO
		rgbGen identity
	}
}

// Goal posts and lane rails: metal with a striped band (a 24-bit BMP) multiplied over it.
textures/kez/metal
{
	{
		map textures/kez/metal.jpg
		rgbGen identity
	}
	{
		map textures/kez/stripes.bmp
		blendfunc filter
	}
}

// Ramp surfaces: hazard stripes that pulse gently.
textures/kez/ramp {
	{
		map textures/kez/ramp.jpg
		rgbGen wave sin 0.8 0.2 0 0.5
	}
}

// Goal nets: the net image, drawn from both sides.
textures/kez/net
{
	cull none
	surfaceparm trans
	{
		map textures/kez/net.jpg
		alphaFunc GE128
		depthWrite
	}
}

// Bowling foul line: a red strip across the lane where the no-go zone starts.
textures/kez/foulline
{
	{
		map textures/kez/foulline.jpg
		rgbGen identity
	}
}

// Player clip: never drawn, but bodies collide with it (the ramp over the platform's steps).
textures/common/clip
{
	qer_trans 0.4
	surfaceparm nodraw
	surfaceparm nolightmap
	surfaceparm nomarks
	surfaceparm playerclip
	// never drawn: this stage only gives the shader the one image every shader must load
	{
		map textures/kez/ramp.jpg
	}
}
