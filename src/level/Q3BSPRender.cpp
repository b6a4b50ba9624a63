// Level drawing: sky box, world polygons, dynamic objects and water, every frame, one
// glDrawArrays per face from the DrawVertices scratch buffer.
#include <GL/gl.h>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/glDrawHelper.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelLook.h"
#include "level/LevelLookRender.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "materials/shaderValues.h"

namespace {

constexpr float kWaterAlpha = 0.5f;

bool IsFace(const TQuake3BSP& level, int face) { return face >= 0 && face < level.FaceCount; }
bool IsModel(const TQuake3BSP& level, int model) { return model >= 0 && model < level.ModelCount; }

// A face whose shader says "surfaceparm nodraw" (player clip) collides but is never drawn.
bool IsNoDrawFace(const TQuake3BSP& level, const TBSPFace& face) {
  static const std::int32_t kNoDraw = LookupShaderValue("nodraw");
  if (!ShaderManager || face.Texture < 0 || face.Texture >= static_cast<int>(level.LevelTextures.size()))
    return false;
  const int shader = level.LevelTextures[face.Texture].ShaderIndex;
  return shader >= 0 && shader < ShaderManager->Count() &&
         (ShaderManager->GetShader(shader).SurfaceFlags & kNoDraw) != 0;
}

void EnableVertexArrays() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Binds the face's texture unless the face before it used the same one. An Id of 0 binds the
// default texture object, so a face without an image draws untextured.
void BindFaceTexture(TQuake3BSP& level, const TBSPFace& face) {
  glEnable(GL_TEXTURE_2D);
  if (face.Texture == level.BoundTexture) return;
  glBindTexture(GL_TEXTURE_2D, level.LevelTextures[face.Texture].Id);
  level.BoundTexture = face.Texture;
  NoteDrawStateChange();
}

// Copies the face's triangle vertices, in mesh-vertex order, to the scratch buffer; returns how
// many. The loader has checked every index.
int CopyFaceVertices(const TQuake3BSP& level, const TBSPFace& face) {
  const int count = face.MeshVertCount;
  if (DrawVertices.size() < static_cast<std::size_t>(count))
    DrawVertices.resize(count);  // a record changed after loading
  const std::int32_t* meshVerts = level.MeshVerts.data() + face.FirstMeshVert;
  for (int k = 0; k < count; ++k) DrawVertices[k] = level.Vertices[face.FirstVertex + meshVerts[k]];
  return count;
}

void DrawCopiedTriangles(int count) {
  if (count <= 0) return;
  glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &DrawVertices[0].Position);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), DrawVertices[0].TexCoord);
  glDrawArrays(GL_TRIANGLES, 0, count);
}

// One face of the world or a water volume; lit false keeps the water pass's own colour.
void DrawLevelFace(TQuake3BSP& level, int face, bool lit) {
  if (!IsFace(level, face)) return;
  const TBSPFace& f = level.Faces[face];
  if (SkyTextureIndex != -1 && f.Texture == SkyTextureIndex) return;  // the sky box stands in
  if (IsNoDrawFace(level, f)) return;
  if (LevelLook.ChangesDrawing()) {
    DrawLookFace(level, face, {}, lit);
    return;
  }
  BindFaceTexture(level, f);
  DrawCopiedTriangles(CopyFaceVertices(level, f));
}

// The world faces the current view can show, in file order; nullptr to draw them all.
const std::vector<std::int32_t>* VisibleWorldFaces(TQuake3BSP& level) {
  float modelview[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  return SelectVisibleFaces(level.Visibility, level, modelview, projection);
}

// Applies the camera view to a fresh modelview matrix.
void LoadCameraView() {
  glLoadIdentity();
  if (Camera) Camera->Apply();
}

}  // namespace

void DrawLevel(TQuake3BSP& level) {
  level.BoundTexture = -1;
  EnableVertexArrays();

  if (SkyTextureIndex != -1 && SkyBox && Camera) {
    glEnable(GL_TEXTURE_2D);
    glCullFace(GL_BACK);  // the cube is seen from inside
    SkyBox->Draw(Camera->EyePosition());
    glCullFace(GL_FRONT);
  }

  if (IsModel(level, 0)) {
    const std::vector<std::int32_t>* visible = VisibilityCulling ? VisibleWorldFaces(level) : nullptr;
    if (visible) {
      for (const std::int32_t f : *visible)
        if (LookDrawsFaceType(level.Faces[f].FaceType)) DrawFace(level, f);
    } else {
      const TBSPModel& world = level.Models[0];
      for (int f = world.FirstFace; f < world.FirstFace + world.FaceCount; ++f)
        if (LookDrawsFaceType(level.Faces[f].FaceType)) DrawFace(level, f);
    }
  }

  LoadCameraView();
  DrawObjects(level);  // each at its body matrix

  LoadCameraView();
  DrawWaterVolumes(level);
}

void DrawFace(TQuake3BSP& level, int face) { DrawLevelFace(level, face, true); }

void DrawModel(TQuake3BSP& level, const TVector3& offset, int model) {
  EnableVertexArrays();
  if (model <= 0 || model >= level.ModelCount) return;  // the world is never drawn as an object
  const TBSPModel& m = level.Models[model];
  const TVector3 centre{m.Mins.x + (m.Maxs.x - m.Mins.x) / 2, m.Mins.y + (m.Maxs.y - m.Mins.y) / 2,
                        m.Mins.z + (m.Maxs.z - m.Mins.z) / 2};
  for (int f = m.FirstFace; f < m.FirstFace + m.FaceCount; ++f)
    if (LookDrawsFaceType(level.Faces[f].FaceType)) DrawModelFace(level, f, offset, centre);
}

void DrawModelFace(TQuake3BSP& level, int face, const TVector3& offset, const TVector3& centre) {
  if (!IsFace(level, face)) return;
  const TBSPFace& f = level.Faces[face];
  if (LevelLook.ChangesDrawing()) {
    DrawLookFace(level, face, {offset.x - centre.x, offset.y - centre.y, offset.z - centre.z}, true);
    return;
  }
  BindFaceTexture(level, f);
  const int count = CopyFaceVertices(level, f);
  for (int k = 0; k < count; ++k) {
    TVector3& p = DrawVertices[k].Position;
    p = {p.x - centre.x + offset.x, p.y - centre.y + offset.y, p.z - centre.z + offset.z};
  }
  DrawCopiedTriangles(count);
}

void DrawWaterVolumes(TQuake3BSP& level) {
  // Plain half-transparent water in every frame, whatever blend function the frame left behind.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, kWaterAlpha);
  for (int entity : level.WaterVolumes) {
    if (entity < 0 || entity >= level.EntityCount) continue;
    const int model = ParseInt(level.Entities[entity].Model);
    if (!IsModel(level, model)) continue;
    const TBSPModel& m = level.Models[model];
    for (int f = m.FirstFace; f < m.FirstFace + m.FaceCount; ++f) DrawLevelFace(level, f, false);
  }
  glColor4f(1, 1, 1, 1);
  glDisable(GL_BLEND);
}

void DrawObjects(TQuake3BSP& level) {
  // The modelview holds the camera view on entry; each object multiplies its matrix onto it.
  for (const auto& object : level.Objects) {
    glPushMatrix();
    glMultMatrixf(object->Matrix.m);
    if (object->IsMesh) {
      if (object->ModelIndex >= 0 && object->ModelIndex < static_cast<int>(level.Meshes.size()))
        DrawKezMesh(*level.Meshes[object->ModelIndex]);
      level.BoundTexture = -1;  // the mesh bound its own textures behind the level's back
    } else {
      DrawModel(level, TVector3{}, object->ModelIndex);
    }
    glPopMatrix();
  }
}
