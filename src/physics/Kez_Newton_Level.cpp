// Level collision under the look switches: patch triangles and rebuilding the level's bodies.
#include <vector>

#include "GlobalUnits/glMatrixHelper.h"
#include "level/BspFormat.h"
#include "level/LevelBrushes.h"
#include "level/LevelLook.h"
#include "level/PatchMesh.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/LevelCollision.h"

void AddPatchTriangles(const TQuake3BSP& level, int faceAttribute,
                       const std::function<NewtonCollision*(const TBSPFace&)>& treeFor) {
  if (level.Models.empty()) return;
  const TBSPModel& world = level.Models[0];
  TPatchMesh mesh;
  for (std::int64_t f = world.FirstFace; f < std::int64_t{world.FirstFace} + world.FaceCount; ++f) {
    if (f < 0 || f >= static_cast<std::int64_t>(level.Faces.size())) continue;
    if (level.Faces[f].FaceType != bspfile::kPatchFace) continue;
    NewtonCollision* tree = treeFor(level.Faces[f]);
    if (!tree || !TessellatePatchFace(level, level.Faces[f], LevelLook.PatchSubdivisions, mesh)) continue;
    for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3) {
      // Reversed, as the polygon faces go in: the collision's front side is counter-clockwise.
      float points[9];
      for (int k = 0; k < 3; ++k) {
        const TVector3& p = mesh.Vertices[mesh.Triangles[t + 2 - k]].Position;
        points[3 * k] = p.x;
        points[3 * k + 1] = p.y;
        points[3 * k + 2] = p.z;
      }
      NewtonTreeCollisionAddFace(tree, 3, points, 12, faceAttribute);
    }
  }
}

NewtonBody* AddStaticBody(NewtonCollision* collision, int material) {
  NewtonBody* body = NewtonCreateBody(PhysicsWorld.get(), collision);
  TMatrix4 identity;
  MatrixIdentity(identity);
  NewtonBodySetMatrix(body, identity.m);
  NewtonBodySetMaterialGroupID(body, material);
  return body;
}

namespace {

// The group of the player clips, made in a world the first time it needs one (so a world without
// clips has the same groups as ever): it collides with the player only.
int ClipMaterialOf(NewtonWorld* world) {
  if (ClipMaterial >= 0) return ClipMaterial;
  ClipMaterial = NewtonMaterialCreateGroupID(world);
  NewtonMaterialSetDefaultCollidable(world, ClipMaterial, DefaultMaterial, 0);
  NewtonMaterialSetDefaultCollidable(world, ClipMaterial, ObjectMaterial, 0);
  NewtonMaterialSetDefaultCollidable(world, ClipMaterial, ClipMaterial, 0);
  // The player meets a clip as it meets the level.
  NewtonMaterialSetDefaultElasticity(world, ClipMaterial, PlayerMaterial, 0.3f);
  NewtonMaterialSetDefaultFriction(world, ClipMaterial, PlayerMaterial, 1.1f, 0.7f);
  NewtonMaterialSetCollisionCallback(world, ClipMaterial, PlayerMaterial, nullptr, ContactBegin,
                                     ContactProcess, nullptr);
  return ClipMaterial;
}

// The tree of the brush solids of that kind, or none.
NewtonCollision* TreeFor(TBrushBlocks blocks, NewtonCollision* solid, NewtonCollision* clip) {
  return blocks == TBrushBlocks::Everything ? solid : blocks == TBrushBlocks::Player ? clip : nullptr;
}

}  // namespace

void BuildBrushCollision(const TQuake3BSP& level, int faceAttribute) {
  NewtonWorld* world = PhysicsWorld.get();
  NewtonCollision* solid = NewtonCreateTreeCollision(world, nullptr);
  NewtonCollision* clip = NewtonCreateTreeCollision(world, nullptr);
  NewtonTreeCollisionBeginBuild(solid);
  NewtonTreeCollisionBeginBuild(clip);
  bool hasClips = false;
  if (!level.Models.empty()) {
    const TBSPModel& model = level.Models[0];
    for (std::int64_t b = model.FirstBrush; b < std::int64_t{model.FirstBrush} + model.BrushCount; ++b) {
      if (b < 0 || b >= static_cast<std::int64_t>(level.Brushes.size())) continue;
      const TBSPBrush& brush = level.Brushes[b];
      NewtonCollision* tree = TreeFor(BrushBlocks(level, brush), solid, clip);
      if (!tree) continue;
      for (const std::vector<TVector3>& polygon : BrushFaces(level, brush)) {
        NewtonTreeCollisionAddFace(tree, static_cast<int>(polygon.size()), &polygon[0].x, sizeof(TVector3),
                                   faceAttribute);
        hasClips = hasClips || tree == clip;
      }
    }
  }
  if (LevelLook.CurvedSurfaces) {
    // A curved surface blocks whom a brush of its texture would.
    AddPatchTriangles(level, faceAttribute, [&](const TBSPFace& face) {
      TBSPBrush asBrush;
      asBrush.Texture = face.Texture;
      NewtonCollision* tree = TreeFor(BrushBlocks(level, asBrush), solid, clip);
      hasClips = hasClips || tree == clip;
      return tree;
    });
  }
  NewtonTreeCollisionEndBuild(solid, 1);
  NewtonTreeCollisionEndBuild(clip, 1);
  LevelBody = AddStaticBody(solid, DefaultMaterial);
  if (hasClips) LevelClipBody = AddStaticBody(clip, ClipMaterialOf(world));
  NewtonReleaseCollision(world, solid);
  NewtonReleaseCollision(world, clip);
}

void RebuildLevelCollision(const TQuake3BSP& level) {
  if (!PhysicsWorld) return;
  NewtonWorld* world = PhysicsWorld.get();
  if (LevelBody) NewtonDestroyBody(world, LevelBody);
  if (LevelClipBody) NewtonDestroyBody(world, LevelClipBody);
  LevelBody = LevelClipBody = nullptr;
  BuildLevelCollision(level);
  NewtonWorldForEachBodyDo(world, [world](NewtonBody* body) { NewtonWorldUnfreezeBody(world, body); });
}
