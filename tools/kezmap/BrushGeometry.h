// Convex brush geometry in map axes: planes from three points, face polygons, texture projection.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "MapParser.h"

namespace kezmap {

struct Plane {
  Vec3 normal{};    // unit length, pointing out of the brush
  double dist = 0;  // normal . p == dist on the plane
};

// Plane through the three points, facing the side from which they run clockwise;
// empty when the points are (nearly) collinear.
std::optional<Plane> PlaneFromPoints(const std::array<Vec3, 3>& p);

using Winding = std::vector<Vec3>;  // polygon, clockwise as seen from the front

// The parts of w in front of and behind the plane, each empty when it has no area; points on the
// plane go to both.
struct WindingSplit {
  Winding front, back;
};
WindingSplit SplitWinding(const Winding& w, const Plane& plane);

// Twice the area vector (Newell); points against the front of a clockwise polygon.
Vec3 AreaVector(const Winding& w);

// Polygon of every side's plane clipped by all other planes of the brush; entry i is empty when
// side i contributes no face (it lies outside the others or repeats an earlier plane).
std::vector<Winding> BrushFaces(const std::vector<Plane>& planes);

// Volume enclosed by the face polygons (cubic level units).
double BrushVolume(const std::vector<Plane>& planes, const std::vector<Winding>& faces);

// Largest coordinate magnitude a closed brush may reach; beyond it the planes leave the brush open.
constexpr double kWorldLimit = 65536;

// Surface texture coordinate (s, t) of a point by the Quake axis projection: the axis pair chosen
// from the face normal, turned by the side's rotation, divided by its scale, plus its shift, over
// the image size in texels. Brush-primitive sides use their texture matrix on the plane's own
// axes instead, and ignore the image size.
std::array<double, 2> TextureCoord(const Vec3& point, const Vec3& normal, const BrushSide& side, int width,
                                   int height);

}  // namespace kezmap
