// The overlay font's glyph bitmaps (no toolkit needed to build the font's display lists).
#pragma once

#include <cstdint>

constexpr int kOverlayGlyphWidth = 8;    // pixels, also the advance
constexpr int kOverlayGlyphHeight = 13;  // pixels
constexpr int kOverlayGlyphDescent = 3;  // pixel rows below the baseline
constexpr int kOverlayFirstChar = 32;
constexpr int kOverlayLastChar = 126;

// kOverlayGlyphHeight rows of character c, top row first, leftmost pixel in the high bit; null for
// characters without a glyph (they draw as blank cells).
const std::uint8_t* OverlayGlyphRows(int c);
