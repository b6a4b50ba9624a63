// Procedural meshes of the default content: balls and the bowling pin, centred on the origin, y up.
#pragma once

#include <utility>
#include <vector>

#include "KezMeshFile.h"

namespace kezmesh {

// A surface of revolution about the y axis. profile: (radius, height) from bottom to top, with
// t for each point (0 at the bottom); s runs once around. slices >= 3.
SubMesh Lathe(const std::vector<std::pair<float, float>>& profile, const std::vector<float>& t, int slices,
              const std::string& texture);

SubMesh Sphere(float radius, int slices, int stacks, const std::string& texture);

Mesh Football();     // radius 6, "textures/models/football"
Mesh BowlingBall();  // radius 4.5, "textures/models/bowlingball"
Mesh Pin();          // 16 high (y -8 .. 8), widest radius 2.4, "textures/models/pin"

}  // namespace kezmesh
