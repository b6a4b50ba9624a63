// Cuts away the parts of brush faces that other brushes cover, keeping the visible outside.
#pragma once

#include <cstddef>
#include <vector>

#include "BrushGeometry.h"

namespace kezmap {

// A convex brush as a volume that may hide faces of other brushes.
struct HidingBrush {
  std::vector<Plane> planes;  // outward
  Vec3 lo{}, hi{};            // bounds of its face polygons (level units)
  int kind = 0;               // brushes hide each other only when their kinds are equal and not 0
};

// Parts of the face polygon (front facing plane.normal) of brushes[self] that are not covered
// by another brush of its kind: a part is covered when it lies behind or on every plane of
// that brush. Where two faces share a plane and facing, only the one of the lower brush index
// stays. The parts are convex, clockwise seen from the front like the face, and merged again
// where the union of two stays convex. An empty result means the whole face is hidden.
std::vector<Winding> VisibleParts(const Winding& face, const Plane& plane, std::size_t self,
                                  const std::vector<HidingBrush>& brushes);

// Area of a polygon (square level units).
double WindingArea(const Winding& w);

}  // namespace kezmap
