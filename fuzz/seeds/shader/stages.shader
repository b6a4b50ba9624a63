textures/fuzz/stages
{
	qer_editorimage textures/fuzz/base.tga
	surfaceparm nolightmap
	cull none
	sort additive
	deformVertexes wave 64 sin 0 2 0 0.5
	deformVertexes move 0 0 1 sin 0 4 0 0.2
	fogparms ( 0.1 0.2 0.3 ) 512
	{
		animMap 4 textures/fuzz/a.tga textures/fuzz/b.tga textures/fuzz/c.tga
		blendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA
		rgbGen wave triangle 0.5 0.5 0 1
		alphaGen vertex
		tcMod rotate 30
		tcMod stretch sin 1 0.1 0 0.5
		tcMod transform 1 0 0 1 0.5 0.5
		tcMod turb 0 0.1 0 0.2
		alphaFunc GE128
		depthFunc equal
		depthWrite
	}
	{
		clampMap $lightmap
		tcGen environment
		blendFunc filter
	}
}
"textures/fuzz/quoted" {
	skyparms env/fuzz 512 -
	{ map $whiteimage
	}
}
