// The level's brushes as solids: what each one blocks, and its corner points.
#pragma once

#include <vector>

#include "GlobalUnits/math3d.h"
#include "level/Q3BSP.h"

// Whom a brush stops, by the contents of its own texture: solid brushes stop everyone, player
// clips only the player; liquids, fog, triggers and other non-solid brushes no one.
enum class TBrushBlocks { Nothing, Player, Everything };
TBrushBlocks BrushBlocks(const TQuake3BSP& level, const TBSPBrush& brush);

// Brushes with more sides than this are skipped: real ones have a few dozen at most, and the
// corner search grows with the cube of the side count.
constexpr int kMaxBrushSides = 128;

// The corners of a brush (system axes, level units): every point where three of its planes meet
// that lies behind or on all of them, without repeats. Empty for a brush that encloses no volume
// or has more than kMaxBrushSides sides.
std::vector<TVector3> BrushCorners(const TQuake3BSP& level, const TBSPBrush& brush);

// The outer faces of a brush, one polygon per side that touches its corners (sides that only
// graze an edge or corner give none): the corners on that side's plane, counter-clockwise seen
// from outside. Empty when BrushCorners is.
std::vector<std::vector<TVector3>> BrushFaces(const TQuake3BSP& level, const TBSPBrush& brush);
