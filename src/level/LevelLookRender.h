// Face drawing under the look switches: curved surfaces, models, lightmaps (or vertex colours)
// and shader images. The level drawing hands each face here while any drawing switch is on.
#pragma once

#include <cstdint>

#include "GlobalUnits/math3d.h"
#include "level/PatchMesh.h"
#include "level/Q3BSP.h"

// Whether the world and brush model passes draw faces of this type: polygons always, patches with
// curved surfaces, meshes with models.
bool LookDrawsFaceType(std::int32_t faceType);

// Draws one face with the current switches, every position moved by shift (level units). With
// lit false (the water pass, which sets its own colour) no lightmap or vertex colour applies.
// GL state as the level drawing leaves it: texture unit 0 bound to the face's image afterwards,
// colour white, blending off.
void DrawLookFace(TQuake3BSP& level, int face, const TVector3& shift, bool lit);

// The tessellated mesh of a patch face at the current level of detail, made on first use; null
// for a face that is no valid patch.
const TPatchMesh* LookPatchMesh(TQuake3BSP& level, int face);

// What the look switches built for a level.
struct TLookSummary {
  int LightmapTextures = 0;     // lightmap pages uploaded
  int PatchMeshes = 0;          // patch faces tessellated
  int InvalidPatches = 0;       // patch faces whose control grid does not fit their vertices
  int PatchTriangles = 0;       // triangles of all patch meshes
  int ShaderImageTextures = 0;  // textures without an image drawn with a shader stage's image
};

// Builds now what the current switches draw with (lightmap textures, patch meshes, shader
// images) instead of on first use, and says what there is. Needs a current GL context.
TLookSummary PrepareLevelLook(TQuake3BSP& level);

// Whether lightmaps go on a second texture unit in the same pass (when the GL offers one) or in a
// second blended pass. Tests switch it to compare the two; true by default.
void AllowLookMultitexture(bool allowed);

// The lightmap page as uploaded: every RGB texel brightened by factor, and a texel whose largest
// channel would pass 255 scaled down as a whole so that its hue stays. pixels: RGB bytes.
void BrightenLightmap(std::uint8_t* pixels, std::size_t texels, int factor);
