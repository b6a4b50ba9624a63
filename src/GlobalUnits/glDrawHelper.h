// Small immediate-mode drawing helpers shared by the physics debug view and the window.
#pragma once

#include <cstdint>

#include "GlobalUnits/math3d.h"

// 24-bit colour (red in the low byte, then green, then blue) to (r, g, b) in 0..1.
TVector3 ColorToVector(std::uint32_t color);
// An axis-aligned box around the origin with half extents h (level units), one colour per face.
void DrawColoredBox(const TVector3& h);
