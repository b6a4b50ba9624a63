// The parts of the level collision that the look switches add: curved surfaces as triangles,
// and the collision built from the level's brushes.
#pragma once

#include <functional>

struct TQuake3BSP;
struct TBSPFace;
struct NewtonCollision;
struct NewtonBody;

// Adds the triangles of the world model's patch faces, tessellated at the look's level of
// detail, to the tree that treeFor picks for each face (none: the face is left out); each
// triangle goes in front side as the level's faces do.
void AddPatchTriangles(const TQuake3BSP& level, int faceAttribute,
                       const std::function<NewtonCollision*(const TBSPFace&)>& treeFor);

// A static body of the collision at the origin in the material group, added to the world.
NewtonBody* AddStaticBody(NewtonCollision* collision, int material);

// The level collision from the world model's brushes (and its curved surfaces when they are
// solid): solid brushes in LevelBody, player clips in LevelClipBody (the player alone collides
// with it), liquids, fog and non-solid brushes nowhere.
void BuildBrushCollision(const TQuake3BSP& level, int faceAttribute);

// Takes the level's static bodies out of the world and builds them again for the current look
// switches; the other bodies keep their state and are woken, so they fall or settle on the new
// collision at once.
void RebuildLevelCollision(const TQuake3BSP& level);
