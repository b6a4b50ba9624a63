// The look switches' face drawing: lightmap pages as textures, tessellated patches, mesh faces
// and the first image stage of image-less shaders, kept per level in its look cache.
#include "level/LevelLookRender.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/OpenGL15.h"
#include "GlobalUnits/glDrawHelper.h"
#include "level/BspFormat.h"
#include "level/LevelLook.h"
#include "materials/Kez_Shader_System.h"

namespace {

// Lightmaps are stored dark ("over-bright"): engines that leave the display's brightness alone
// multiply them by 4 before upload.
constexpr int kLightmapBrightening = 4;
constexpr GLenum kClampToEdge = 0x812F;                   // GL 1.2
constexpr GLenum kTexture0 = 0x84C0, kTexture1 = 0x84C1;  // GL 1.3 texture units

// How a shader-only texture is drawn: its first image stage that loaded.
struct TShaderImage {
  GLuint Id = 0;  // 0: the shader has no such stage
  bool Blend = false;
  GLenum BlendSrc = GL_ONE, BlendDst = GL_ZERO;
  bool AlphaTest = false;
  GLenum AlphaFunc = GL_ALWAYS;
  float AlphaRef = 0;
  bool DepthWrite = true;
  bool Lit = false;  // the shader lights the stage with the lightmap ("$lightmap" stage)
};

using ActiveTextureFunction = void (*)(GLenum);

// The two unit functions, looked up once on the first call as the static is initialised;
// UseMultitexture wants both non-null.
struct TMultitexture {
  ActiveTextureFunction Active = nullptr, ClientActive = nullptr;
};

const TMultitexture& Multitexture() {
  static const TMultitexture functions{
      reinterpret_cast<ActiveTextureFunction>(GLProcAddress("glActiveTexture")),
      reinterpret_cast<ActiveTextureFunction>(GLProcAddress("glClientActiveTexture"))};
  return functions;
}

// Set false by AllowLookMultitexture to force the two-pass lightmap drawing even when both
// functions exist.
bool multitextureAllowed = true;

bool UseMultitexture() { return multitextureAllowed && Multitexture().Active && Multitexture().ClientActive; }

}  // namespace

// Per-level state behind level.LookCache, made on first use by Cache; each part (lightmap
// textures, patch meshes, shader images) is built the first time a switch needs it, so a switch
// turned on after loading still works.
struct TLevelLookCache {
  std::vector<GLuint> Lightmaps;  // GL textures, one per page
  bool LightmapsMade = false;
  int PatchDetail = 0;              // subdivisions the patch meshes were made with; 0: none made yet
  std::vector<TPatchMesh> Patches;  // by face index; empty for faces that are no patch
  // False for a face that is no patch or whose tessellation failed; LookPatchMesh then returns
  // null.
  std::vector<bool> PatchValid;
  bool ShaderImagesFound = false;
  std::vector<TShaderImage> ShaderImages;  // by texture index
  // Reused for every face, so drawing stops allocating once it has grown to the largest face.
  std::vector<TBSPVertex> Scratch;         // one face's triangle vertices while it is drawn

  TLevelLookCache() = default;
  TLevelLookCache(const TLevelLookCache&) = delete;
  TLevelLookCache& operator=(const TLevelLookCache&) = delete;
  ~TLevelLookCache() {
    // The textures die with the context when the GL has gone first.
    if (GLReady && !Lightmaps.empty())
      glDeleteTextures(static_cast<GLsizei>(Lightmaps.size()), Lightmaps.data());
  }
};

// Defined here, where TLevelLookCache is complete, so the level can hold the cache through a
// pointer to a type it never sees.
void TLevelLookCacheDeleter::operator()(TLevelLookCache* cache) const { delete cache; }

namespace {

// Every entry point below gets the cache through here, so a level gets one whichever is called
// first.
TLevelLookCache& Cache(TQuake3BSP& level) {
  if (!level.LookCache) level.LookCache.reset(new TLevelLookCache);
  return *level.LookCache;
}

// Marks the lightmaps made before uploading, so they are made once per level even when
// LightmapCount is zero.
void MakeLightmaps(const TQuake3BSP& level, TLevelLookCache& cache) {
  cache.LightmapsMade = true;
  std::vector<std::uint8_t> page(bspfile::kLightmapRecordSize);
  cache.Lightmaps.assign(level.LightmapCount, 0);
  glGenTextures(static_cast<GLsizei>(cache.Lightmaps.size()), cache.Lightmaps.data());
  // One-byte alignment for the packed RGB rows of the upload; GL's default of 4 is put back after
  // the loop.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < level.LightmapCount; ++i) {
    const std::uint8_t* stored =
        level.Lightmaps.data() + static_cast<std::size_t>(i) * bspfile::kLightmapRecordSize;
    // Brightened in a copy, so level.Lightmaps keeps the stored values and a later upload starts
    // from them.
    std::copy(stored, stored + bspfile::kLightmapRecordSize, page.begin());
    BrightenLightmap(page.data(), page.size() / 3, kLightmapBrightening);
    glBindTexture(GL_TEXTURE_2D, cache.Lightmaps[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, bspfile::kLightmapSide, bspfile::kLightmapSide, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, page.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Per texture, walks its shader's stages in order: any "$lightmap" stage marks it lit, and the
// first stage with a loaded, non-builtin image gives the image with its blend, alpha and depth
// state. Textures without a valid shader index keep the empty entry (Id 0); with no ShaderManager
// the whole table stays empty but counts as searched.
void FindShaderImages(const TQuake3BSP& level, TLevelLookCache& cache) {
  cache.ShaderImagesFound = true;
  cache.ShaderImages.assign(level.LevelTextures.size(), TShaderImage{});
  if (!ShaderManager) return;
  for (std::size_t k = 0; k < level.LevelTextures.size(); ++k) {
    const int index = level.LevelTextures[k].ShaderIndex;
    if (index < 0 || index >= ShaderManager->Count()) continue;
    const TShader& shader = ShaderManager->GetShader(index);
    TShaderImage& image = cache.ShaderImages[k];
    for (const TLayer& stage : shader.Stages) {
      if (!stage.Textures.empty() && stage.Textures[0] == "$lightmap") image.Lit = true;
      // The walk goes on past the chosen stage only to find a later "$lightmap" stage.
      if (image.Id != 0 || stage.UsesBuiltinImage || stage.TextureIds[0] == 0) continue;
      image.Id = stage.TextureIds[0];
      image.Blend = stage.Blend;
      image.BlendSrc = static_cast<GLenum>(stage.BlendSrc);
      image.BlendDst = static_cast<GLenum>(stage.BlendDst);
      image.AlphaTest = stage.AlphaTest;
      image.AlphaFunc = static_cast<GLenum>(stage.AlphaFunc);
      image.AlphaRef = stage.AlphaRef;
      image.DepthWrite = stage.DepthWrite;
    }
  }
}

// The face's triangles into the scratch buffer, each position moved by shift; returns how many
// vertices. The loader has checked every index of polygon and mesh faces.
int GatherTriangles(TQuake3BSP& level, int face, const TVector3& shift, TLevelLookCache& cache) {
  const TBSPFace& f = level.Faces[face];
  std::vector<TBSPVertex>& out = cache.Scratch;
  out.clear();
  // A patch is drawn only with CurvedSurfaces; its mesh is expanded from the index list, and an
  // invalid mesh gives no vertices, so the face is skipped.
  if (f.FaceType == bspfile::kPatchFace) {
    if (!LevelLook.CurvedSurfaces) return 0;
    if (const TPatchMesh* mesh = LookPatchMesh(level, face))
      for (std::uint32_t index : mesh->Triangles) out.push_back(mesh->Vertices[index]);
  } else {
    // Polygon and mesh faces share this path: each mesh-vertex entry is an offset from the face's
    // first vertex, three per triangle.
    const std::int32_t* meshVerts = level.MeshVerts.data() + f.FirstMeshVert;
    for (int k = 0; k < f.MeshVertCount; ++k) out.push_back(level.Vertices[f.FirstVertex + meshVerts[k]]);
  }
  // The shift moves the copies, so the level's vertices stay where they are.
  if (shift.x != 0 || shift.y != 0 || shift.z != 0)
    for (TBSPVertex& v : out)
      v.Position = {v.Position.x + shift.x, v.Position.y + shift.y, v.Position.z + shift.z};
  return static_cast<int>(out.size());
}

// The caller passes at least one vertex, so Scratch[0] exists; the pointers hold only until
// Scratch is refilled.
void DrawScratch(const TLevelLookCache& cache, int count) {
  glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &cache.Scratch[0].Position);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), cache.Scratch[0].TexCoord);
  glDrawArrays(GL_TRIANGLES, 0, count);
}

// The face drawn once with the lightmap on texture unit 1 modulating unit 0.
void DrawWithLightmapUnit(const TLevelLookCache& cache, int count, GLuint lightmap) {
  // Unit 1 reads the lightmap coordinates from the same interleaved vertices. Afterwards unit 1's
  // texturing and coordinate array are off and both active units are back on 0, so plain drawing
  // that follows touches unit 0 only.
  const TMultitexture& mt = Multitexture();
  mt.ClientActive(kTexture1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), cache.Scratch[0].LightmapCoord);
  mt.Active(kTexture1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, lightmap);
  // Modulate multiplies unit 0's textured colour by the lightmap texel.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  mt.Active(kTexture0);
  mt.ClientActive(kTexture0);
  DrawScratch(cache, count);
  mt.ClientActive(kTexture1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  mt.Active(kTexture1);
  glDisable(GL_TEXTURE_2D);
  mt.Active(kTexture0);
  mt.ClientActive(kTexture0);
}

// The lightmap multiplied onto what the first pass drew, where it drew it.
void DrawLightmapPass(const TLevelLookCache& cache, int count, GLuint lightmap) {
  glBindTexture(GL_TEXTURE_2D, lightmap);
  glEnable(GL_BLEND);
  // DST_COLOR, ZERO gives the drawn colour times the lightmap; with depth writes off and GL_EQUAL,
  // only pixels the first pass left at exactly this depth change.
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_EQUAL);
  glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &cache.Scratch[0].Position);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), cache.Scratch[0].LightmapCoord);
  glDrawArrays(GL_TRIANGLES, 0, count);
  // Leaves LEQUAL and depth writes on, whatever was set before.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
}

}  // namespace

// Polygons always, patches and meshes only with their switch, billboards never.
bool LookDrawsFaceType(std::int32_t faceType) {
  return faceType == bspfile::kPolygonFace || (faceType == bspfile::kPatchFace && LevelLook.CurvedSurfaces) ||
         (faceType == bspfile::kMeshFace && LevelLook.Models);
}

// All patch faces are tessellated at once whenever the clamped detail differs from the cached one:
// detail 4 then 8 rebuilds every patch, and 8 again reuses them.
const TPatchMesh* LookPatchMesh(TQuake3BSP& level, int face) {
  if (face < 0 || face >= level.FaceCount) return nullptr;
  TLevelLookCache& cache = Cache(level);
  // Clamped, so an out-of-range setting still gives 1 to 32 subdivisions.
  const int detail = std::clamp(LevelLook.PatchSubdivisions, 1, kMaxPatchSubdivisions);
  if (cache.PatchDetail != detail) {
    cache.PatchDetail = detail;
    cache.Patches.assign(level.Faces.size(), TPatchMesh{});
    cache.PatchValid.assign(level.Faces.size(), false);
    for (std::size_t f = 0; f < level.Faces.size(); ++f)
      if (level.Faces[f].FaceType == bspfile::kPatchFace)
        cache.PatchValid[f] = TessellatePatchFace(level, level.Faces[f], detail, cache.Patches[f]);
  }
  return cache.PatchValid[face] ? &cache.Patches[face] : nullptr;
}

// Builds what the current switches need before drawing and counts it; lightmaps and shader images
// are made once per level, patches again whenever the detail changed.
TLookSummary PrepareLevelLook(TQuake3BSP& level) {
  TLookSummary summary;
  TLevelLookCache& cache = Cache(level);
  if (LevelLook.Lightmaps && !cache.LightmapsMade) MakeLightmaps(level, cache);
  summary.LightmapTextures = static_cast<int>(cache.Lightmaps.size());
  if (LevelLook.ShaderImages && !cache.ShaderImagesFound) FindShaderImages(level, cache);
  // Counts textures without an image of their own whose shader gave one (the bool adds 0 or 1);
  // zero while shader images were never searched, as the table is empty then.
  for (std::size_t k = 0; k < cache.ShaderImages.size(); ++k)
    summary.ShaderImageTextures += level.LevelTextures[k].Id == 0 && cache.ShaderImages[k].Id != 0;
  if (LevelLook.CurvedSurfaces) {
    for (int f = 0; f < level.FaceCount; ++f) {
      if (level.Faces[f].FaceType != bspfile::kPatchFace) continue;
      if (const TPatchMesh* mesh = LookPatchMesh(level, f)) {
        ++summary.PatchMeshes;
        // Triangles holds three indices per triangle.
        summary.PatchTriangles += static_cast<int>(mesh->Triangles.size() / 3);
      } else {
        ++summary.InvalidPatches;
      }
    }
  }
  return summary;
}

void AllowLookMultitexture(bool allowed) { multitextureAllowed = allowed; }

// When a brightened channel passes 255, all three are scaled by the same ratio so the hue stays:
// (100, 50, 20) times 4 is (400, 200, 80), scaled by 255/400 to (255, 127, 51).
void BrightenLightmap(std::uint8_t* pixels, std::size_t texels, int factor) {
  for (std::size_t i = 0; i < texels; ++i) {
    std::uint8_t* p = pixels + 3 * i;
    int rgb[3] = {p[0] * factor, p[1] * factor, p[2] * factor};
    const int largest = std::max({rgb[0], rgb[1], rgb[2]});
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<std::uint8_t>(largest > 255 ? rgb[k] * 255 / largest : rgb[k]);
  }
}

// Draws one face with whichever look parts apply and then puts back the state it changed; lit
// false draws it with no lightmap or vertex colours.
void DrawLookFace(TQuake3BSP& level, int face, const TVector3& shift, bool lit) {
  if (face < 0 || face >= level.FaceCount) return;
  TLevelLookCache& cache = Cache(level);
  const int count = GatherTriangles(level, face, shift, cache);
  if (count <= 0) return;
  const TBSPFace& f = level.Faces[face];

  // A texture with an image of its own keeps it; only an image-less one may take its shader's
  // first stage.
  GLuint image = level.LevelTextures[f.Texture].Id;
  const TShaderImage* stage = nullptr;
  if (image == 0 && LevelLook.ShaderImages) {
    if (!cache.ShaderImagesFound) FindShaderImages(level, cache);
    if (cache.ShaderImages[f.Texture].Id != 0) {
      stage = &cache.ShaderImages[f.Texture];
      image = stage->Id;
    }
  }
  // A shader's own stages decide its light: without a lightmap stage it glows as drawn.
  const bool lighting = lit && LevelLook.Lightmaps && (!stage || stage->Lit);
  if (lighting && !cache.LightmapsMade) MakeLightmaps(level, cache);
  // A lit face with no usable page (index -1 or past the pages made) is lit by its vertex colours
  // instead.
  const bool lightmapped =
      lighting && f.LightmapIndex >= 0 && f.LightmapIndex < static_cast<int>(cache.Lightmaps.size());
  const bool vertexColours = lighting && !lightmapped;

  // The water pass draws through here with its own blending on: it is put back afterwards.
  const bool blendChanged = (stage && stage->Blend) || (lightmapped && !UseMultitexture());
  // Blend state is read back only when this face will change it: a blending stage, or the two-pass
  // lightmap.
  const GLboolean blendWasOn = blendChanged ? glIsEnabled(GL_BLEND) : GL_FALSE;
  GLint blendWas[2] = {GL_ONE, GL_ZERO};
  if (blendChanged) {
    glGetIntegerv(GL_BLEND_SRC, &blendWas[0]);
    glGetIntegerv(GL_BLEND_DST, &blendWas[1]);
  }

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, image);
  level.BoundTexture = -1;  // the plain drawing's record of the bound texture no longer holds
  if (stage && stage->Blend) {
    glEnable(GL_BLEND);
    glBlendFunc(stage->BlendSrc, stage->BlendDst);
  }
  if (stage && stage->AlphaTest) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(stage->AlphaFunc, stage->AlphaRef);
  }
  if (stage && !stage->DepthWrite) glDepthMask(GL_FALSE);
  if (vertexColours) {
    glEnableClientState(GL_COLOR_ARRAY);
    // Four bytes per vertex, RGBA, taken from the same interleaved vertices.
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TBSPVertex), cache.Scratch[0].Color);
  }

  // With both unit functions the lightmap is applied in one pass on unit 1; otherwise the face is
  // drawn and the lightmap multiplied on in a second blended pass.
  if (lightmapped && UseMultitexture()) {
    DrawWithLightmapUnit(cache, count, cache.Lightmaps[f.LightmapIndex]);
  } else {
    DrawScratch(cache, count);
    if (lightmapped) DrawLightmapPass(cache, count, cache.Lightmaps[f.LightmapIndex]);
  }

  if (vertexColours) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);  // the current colour is undefined after a colour array
  }
  // After any shader-stage face, alpha testing ends off and depth writes on, whatever this face
  // set.
  if (stage) {
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
  }
  if (blendChanged) {
    blendWasOn ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(static_cast<GLenum>(blendWas[0]), static_cast<GLenum>(blendWas[1]));
  }
  // The two-pass path leaves the lightmap bound on unit 0; binding the face image again leaves the
  // same binding as a face drawn without a lightmap.
  if (lightmapped) glBindTexture(GL_TEXTURE_2D, image);
  NoteDrawStateChange();
}
