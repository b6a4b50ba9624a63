// Procedural pictures. Coordinates: (x, y) pixels with y from the top row.
#include "Textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "Procedural.h"

namespace keztex {
namespace {

constexpr float kPi = 3.14159265f;

// Fills an RGB image from a colour function of (u, v) in [0, 1) at pixel centres.
Image Paint(int w, int h, const std::function<Rgb(float, float)>& colour) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = colour((x + 0.5f) / w, (y + 0.5f) / h);
      std::uint8_t* p = img.At(x, y);
      for (int k = 0; k < 3; ++k) p[k] = Byte(c[k]);
    }
  return img;
}

// Distance in units of the cell from (u, v) to the nearest grid line of n cells per side.
float GridDistance(float u, float n) {
  const float f = u * n - std::floor(u * n);
  return std::min(f, 1 - f) / n;
}

}  // namespace

Image Concrete() {
  return Paint(256, 256, [](float u, float v) {
    const float n = Fractal2(u, v, 8, 4, 11);
    const float speck =
        Hash(static_cast<int>(u * 256), static_cast<int>(v * 256), 0, 12) > 0.97f ? -18.f : 0.f;
    Rgb c = Mix({118, 116, 110}, {160, 158, 150}, n);
    c = Scale(c, 1.0f + speck / 255);
    const float seam = std::min(GridDistance(u, 1), GridDistance(v, 1));
    return seam < 0.006f ? Scale(c, 0.6f) : c;
  });
}

Image Blocks() {
  return Paint(256, 256, [](float u, float v) {
    const int row = static_cast<int>(v * 4);
    const float su = u + (row % 2) * 0.25f;
    const int col = static_cast<int>(su * 2);
    const float tone = Hash(col % 2, row, 0, 21) * 0.25f;
    const float n = Fractal2(u, v, 8, 4, 22);
    Rgb c = Mix({96, 92, 104}, {150, 146, 156}, n * 0.7f + tone);
    const float joint = std::min(GridDistance(su, 2), GridDistance(v, 4));
    return joint < 0.008f ? Rgb{52, 50, 56} : c;
  });
}

Image GrassPitch() {
  // The image spans the pitch slab: x -1280 .. 0 (u = 0 .. 1), y 960 .. 192 (v = 0 .. 1) in level
  // units; the lines are drawn where the level places goals, spots and volumes.
  return Paint(512, 256, [](float u, float v) {
    const float x = -1280 + u * 1280, y = 960 - v * 768;
    const float stripe = static_cast<int>((x + 1280) / 64) % 2 ? 1.0f : 0.88f;
    const float n = Fractal2(u, v, 16, 3, 31);
    Rgb c = Scale(Mix({48, 112, 40}, {76, 150, 58}, n), stripe);
    const float hw = 3;  // half line width, level units
    auto near = [&](float d) { return std::fabs(d) <= hw; };
    auto inX = [&](float a, float b) { return x >= a - hw && x <= b + hw; };
    auto inY = [&](float a, float b) { return y >= a - hw && y <= b + hw; };
    bool line = false;
    // touchlines, goal lines, halfway line
    line |= (near(y - 288) || near(y - 864)) && inX(-1152, -128);
    line |= (near(x + 1152) || near(x + 128) || near(x + 640)) && inY(288, 864);
    // centre circle and spot
    const float rc = std::hypot(x + 640, y - 576);
    line |= near(rc - 96) || rc < 5;
    // penalty areas (160 deep, y 416 .. 736) and goal areas (64 deep, y 480 .. 672)
    for (float sign : {1.f, -1.f}) {
      const float gx = sign > 0 ? -1152 : -128;
      const float pen = gx + sign * 160, goal = gx + sign * 64;
      line |= near(x - pen) && inY(416, 736);
      line |= (near(y - 416) || near(y - 736)) && inX(std::min(gx, pen), std::max(gx, pen));
      line |= near(x - goal) && inY(480, 672);
      line |= (near(y - 480) || near(y - 672)) && inX(std::min(gx, goal), std::max(gx, goal));
      line |= std::hypot(x - (gx + sign * 112), y - 576) < 5;  // penalty spot
    }
    // corner arcs
    for (float cx : {-1152.f, -128.f})
      for (float cy : {288.f, 864.f})
        line |= near(std::hypot(x - cx, y - cy) - 24) && inX(-1152, -128) && inY(288, 864);
    return line ? Rgb{236, 240, 232} : c;
  });
}

Image PoolTiles() {
  return Paint(256, 256, [](float u, float v) {
    const int tx = static_cast<int>(u * 8), ty = static_cast<int>(v * 8);
    const float tone = Hash(tx, ty, 0, 41) * 0.15f;
    Rgb c = Mix({150, 210, 226}, {90, 170, 200}, tone + Fractal2(u, v, 16, 2, 42) * 0.3f);
    return std::min(GridDistance(u, 8), GridDistance(v, 8)) < 0.004f ? Rgb{210, 220, 222} : c;
  });
}

Image Metal() {
  return Paint(64, 64, [](float u, float v) {
    const float brush = Noise2(u * 4, v * 64, 64, 51) * 0.5f + Noise2(u * 2, v * 32, 32, 52) * 0.5f;
    return Mix({150, 154, 162}, {205, 210, 216}, brush);
  });
}

Image Hazard() {
  return Paint(128, 128, [](float u, float v) {
    const float d = u + v;
    const bool yellow = static_cast<int>(std::floor(d * 4)) % 2 == 0;
    const float wear = Fractal2(u, v, 8, 3, 61);
    return yellow ? Mix({236, 186, 30}, {180, 140, 40}, wear * 0.6f)
                  : Mix({30, 30, 32}, {70, 66, 60}, wear * 0.6f);
  });
}

Image Net() {
  return Paint(128, 128, [](float u, float v) {
    const float d = std::min(GridDistance(u + v, 8), GridDistance(u - v + 1, 8));
    return d < 0.012f ? Rgb{235, 235, 235} : Rgb{28, 34, 30};
  });
}

Image Plank() {
  return Paint(128, 128, [](float u, float v) {
    const float grain = std::sin((v * 10 + Fractal2(u, v, 4, 3, 71) * 3) * 2 * kPi) * 0.5f + 0.5f;
    Rgb c = Mix({120, 78, 42}, {168, 118, 70}, grain * 0.7f + Noise2(u * 32, v * 4, 32, 72) * 0.3f);
    return GridDistance(v, 2) < 0.01f ? Scale(c, 0.55f) : c;
  });
}

Image LaneWood() {
  // 16 boards across the image; boards run along s (the lane's length, u).
  return Paint(256, 256, [](float u, float v) {
    const int board = static_cast<int>(v * 16);
    const float tone = Hash(board, 0, 0, 81) * 0.3f;
    const float grain = Noise2(u * 8, v * 128, 8, 82);
    Rgb c = Mix({222, 184, 128}, {190, 140, 86}, tone + grain * 0.35f);
    return GridDistance(v, 16) < 0.0025f ? Scale(c, 0.7f) : c;
  });
}

Image FoulLine() {
  return Paint(64, 64, [](float u, float v) {
    return Mix({200, 24, 20}, {150, 12, 10}, Noise2(u * 8, v * 8, 8, 83) * 0.5f);
  });
}

Image Water() {
  Image img(128, 128, 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float u = (x + 0.5f) / 128, v = (y + 0.5f) / 128;
      const float ripple = Fractal2(u, v, 4, 4, 91);
      const float caustic = std::pow(1 - std::fabs(ripple * 2 - 1), 6.0f);
      const Rgb c = Mix(Mix({20, 80, 150}, {50, 140, 200}, ripple), {220, 240, 255}, caustic * 0.6f);
      std::uint8_t* p = img.At(x, y);
      for (int k = 0; k < 3; ++k) p[k] = Byte(c[k]);
      p[3] = Byte(140 + caustic * 60);
    }
  return img;
}

Image Crate() {
  // Flat colours on purpose: long runs of equal pixels for the run-length coder.
  return Paint(128, 128, [](float u, float v) {
    const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
    const Rgb frame{112, 72, 36}, board{176, 124, 64}, dark{70, 44, 22};
    if (edge < 0.01f) return dark;
    if (edge < 0.1f) return frame;
    if (std::fabs(u - v) < 0.06f) return frame;  // diagonal brace
    if (std::fabs(u - v) < 0.07f) return dark;
    return GridDistance(v, 4) < 0.006f ? dark : board;
  });
}

Image Stripes() {
  return Paint(64, 64, [](float u, float v) {
    return static_cast<int>(std::floor((u - v) * 4 + 8)) % 2 ? Rgb{255, 255, 255} : Rgb{200, 200, 205};
  });
}

Image FootballSkin() {
  // Panels of a truncated icosahedron: black pentagons around the 12 icosahedron vertices,
  // white hexagons around the 20 dodecahedron vertices; seams where two panels meet.
  const float g = (1 + std::sqrt(5.0f)) / 2;
  std::vector<std::array<float, 4>> centres;  // x, y, z, 1 for pentagon
  auto add = [&](float x, float y, float z, float pent) {
    const float l = std::sqrt(x * x + y * y + z * z);
    centres.push_back({x / l, y / l, z / l, pent});
  };
  for (float a : {-1.f, 1.f})
    for (float b : {-g, g}) {
      add(0, a, b, 1);
      add(a, b, 0, 1);
      add(b, 0, a, 1);
    }
  for (float a : {-1.f, 1.f})
    for (float b : {-1.f, 1.f})
      for (float c : {-1.f, 1.f}) add(a, b, c, 0);
  for (float a : {-1 / g, 1 / g})
    for (float b : {-g, g}) {
      add(0, a, b, 0);
      add(a, b, 0, 0);
      add(b, 0, a, 0);
    }
  return Paint(256, 128, [centres](float u, float v) {
    // The mesh maps s around the axis and t from the bottom (t = 0) to the top; row 0 is the top.
    const float lon = u * 2 * kPi, lat = (0.5f - v) * kPi;
    const float d[3] = {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    float best = -2, second = -2, pent = 0;
    for (const auto& c : centres) {
      const float dot = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
      if (dot > best) {
        second = best;
        best = dot;
        pent = c[3];
      } else if (dot > second) {
        second = dot;
      }
    }
    if (best - second < 0.012f) return Rgb{90, 90, 90};
    return pent > 0 ? Rgb{24, 24, 28} : Rgb{244, 244, 240};
  });
}

Image BowlingBall() {
  return Paint(256, 128, [](float u, float v) {
    const float swirl = Fractal2(u + 0.3f * std::sin(v * 2 * kPi), v, 4, 5, 101);
    Rgb c = Mix({20, 24, 90}, {120, 40, 150}, std::pow(swirl, 1.5f) * 1.4f);
    // three finger holes near the top of the map (the ball's upper side)
    const std::array<std::array<float, 2>, 3> holes{{{0.25f, 0.22f}, {0.31f, 0.22f}, {0.28f, 0.32f}}};
    for (const auto& h : holes) {
      const float du = (u - h[0]) * 2, dv = v - h[1];
      const float r = std::sqrt(du * du + dv * dv);
      if (r < 0.035f) return Rgb{8, 8, 10};
      if (r < 0.045f) c = Scale(c, 0.6f);
    }
    return c;
  });
}

Image PinSkin() {
  // t runs from the pin's foot (bottom row) to its crown (top row).
  return Paint(64, 256, [](float, float v) {
    const float h = 1 - v;  // height fraction
    if ((h > 0.66f && h < 0.69f) || (h > 0.72f && h < 0.75f)) return Rgb{200, 24, 30};
    return Mix({250, 250, 246}, {228, 226, 218}, Hash(0, static_cast<int>(v * 256), 0, 111) * 0.3f);
  });
}

Image Sky(int face) {
  // Corner directions of each face at texture (0,0), (1,0), (0,1), in the program's axes (y up),
  // as the sky box lays them out; t = 0 is the bottom row.
  static const float kCorners[6][3][3] = {
      {{1, -1, -1}, {1, -1, 1}, {1, 1, -1}},     // right
      {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}},   // left
      {{1, -1, 1}, {-1, -1, 1}, {1, 1, 1}},      // front
      {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}},  // back
      {{1, 1, -1}, {1, 1, 1}, {-1, 1, -1}},      // up
      {{1, -1, 1}, {-1, -1, 1}, {1, -1, -1}},    // down
  };
  const auto& c = kCorners[face];
  return Paint(512, 512, [&c](float s, float row) {
    const float t = 1 - row;
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = c[0][k] + s * (c[1][k] - c[0][k]) + t * (c[2][k] - c[0][k]);
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& x : d) x /= l;
    const float up = d[1];
    Rgb sky = up > 0 ? Mix({170, 200, 230}, {60, 110, 190}, std::pow(up, 0.6f))
                     : Mix({170, 200, 230}, {96, 104, 96}, -up * 4);
    if (up > -0.02f) {
      float n = 0, amp = 0.5f, f = 3;
      for (int o = 0; o < 4; ++o, amp *= 0.5f, f *= 2) n += amp * Noise3(d[0] * f, d[1] * f, d[2] * f, 7 + o);
      const float cover =
          std::clamp((n / 0.94f - 0.52f) * 4, 0.0f, 1.0f) * std::clamp(up * 6 + 0.3f, 0.0f, 1.0f);
      sky = Mix(sky, {246, 246, 250}, cover);
    }
    const float sun = d[0] * 0.48f + d[1] * 0.6f + d[2] * -0.64f;  // unit direction of the sun
    if (sun > 0.9995f) return Rgb{255, 252, 230};
    return Mix(sky, {255, 240, 200}, std::pow(std::max(sun, 0.0f), 64.0f) * 0.7f);
  });
}

Image LogoStrip() {
  // 5 x 9 glyphs ('#' set); only the letters of the product's name.
  struct Glyph {
    char c;
    const char* rows[9];
  };
  static const Glyph kGlyphs[] = {
      {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", ".....", "....."}},
      {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."}},
      {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####", ".....", "....."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####", ".....", "....."}},
      {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
      {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
      {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
  };
  const std::string text = "Kez Engine";
  constexpr int kCell = 4, kAdvance = 6;
  const int width = 256, height = 64;
  const int textWidth = static_cast<int>(text.size()) * kAdvance * kCell - kCell;
  const int left = (width - textWidth) / 2, top = (height - 9 * kCell) / 2 + 2;
  auto ink = [&](int x, int y) {
    const int gx = (x - left) / kCell, gy = (y - top) / kCell;
    if (x < left || y < top || gy >= 9) return false;
    const std::size_t ch = static_cast<std::size_t>(gx / kAdvance);
    const int col = gx % kAdvance;
    if (ch >= text.size() || col >= 5) return false;
    for (const Glyph& g : kGlyphs)
      if (g.c == text[ch]) return g.rows[gy][col] == '#';
    return false;
  };
  // The overlay maps the picture's bottom row to the top edge of the screen, so the strip is
  // stored upside down to read upright there.
  Image img(width, height, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float glow = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          if (ink(x + dx, y + dy)) glow = std::max(glow, 1 - std::hypot(float(dx), float(dy)) / 4.5f);
      const float shade = static_cast<float>(y - top) / (9 * kCell);
      const Rgb letter = Mix({255, 220, 90}, {255, 130, 30}, shade);
      const Rgb c = ink(x, y) ? letter : Scale(Rgb{255, 120, 20}, glow * 0.45f);
      std::uint8_t* p = img.At(x, height - 1 - y);
      for (int k = 0; k < 3; ++k) p[k] = Byte(c[k]);
    }
  return img;
}

}  // namespace keztex

namespace keztex {
namespace {

// Inside a regular pentagon of circumradius r around (cx, cy), one corner towards angle a (radians).
bool InPentagon(float x, float y, float cx, float cy, float r, float a) {
  const float apothem = r * std::cos(kPi / 5);
  for (int k = 0; k < 5; ++k) {
    const float n = a + kPi / 5 + k * 2 * kPi / 5;  // the outward normal of side k
    if ((x - cx) * std::cos(n) + (y - cy) * std::sin(n) > apothem) return false;
  }
  return true;
}

// Colour and coverage (0 or 1) of the icon at (u, v) in [0, 1], v down.
std::pair<Rgb, float> IconSample(float u, float v) {
  // The tile: a rounded square with a dark rim, so it stands out on light and dark panels alike.
  constexpr float kMargin = 0.04f, kCorner = 0.18f, kRim = 0.025f;
  const float qx = std::max(std::abs(u - 0.5f) - (0.5f - kMargin - kCorner), 0.0f);
  const float qy = std::max(std::abs(v - 0.5f) - (0.5f - kMargin - kCorner), 0.0f);
  const float outside = std::sqrt(qx * qx + qy * qy) - kCorner;  // < 0 inside the tile
  if (outside > 0) return {Rgb{0, 0, 0}, 0.0f};
  if (outside > -kRim) return {Rgb{28, 40, 52}, 1.0f};

  constexpr float kHorizon = 0.6f;
  Rgb c = v < kHorizon ? Mix(Rgb{40, 111, 162}, Rgb{150, 200, 235}, v / kHorizon)
                       : (static_cast<int>((u - 0.5f) / (0.15f + (v - kHorizon) * 0.9f) + 8) % 2 == 0
                              ? Rgb{62, 150, 60}
                              : Rgb{80, 170, 72});
  // The ball's shadow on the grass.
  const float sx = (u - 0.53f) / 0.24f, sy = (v - 0.8f) / 0.055f;
  if (sx * sx + sy * sy < 1) c = Scale(c, 0.55f);

  // The ball: a football lit from the upper left.
  constexpr float kBallX = 0.5f, kBallY = 0.5f, kBallR = 0.27f;
  const float bx = (u - kBallX) / kBallR, by = (v - kBallY) / kBallR;
  const float d2 = bx * bx + by * by;
  if (d2 < 1) {
    const float bz = std::sqrt(1 - d2);
    const float light = std::clamp(0.25f + 0.85f * (-0.45f * bx - 0.55f * by + 0.7f * bz), 0.0f, 1.0f);
    bool patch = InPentagon(bx, by, 0.0f, 0.0f, 0.3f, -kPi / 2);
    for (int k = 0; k < 5 && !patch; ++k) {
      const float a = kPi / 2 + k * 2 * kPi / 5;  // between the centre patch's corners
      patch = InPentagon(bx, by, 0.82f * std::cos(a), 0.82f * std::sin(a), 0.3f, a);
    }
    c = Scale(patch ? Rgb{30, 30, 34} : Rgb{250, 250, 245}, light);
    if (d2 > 0.93f) c = Rgb{20, 20, 24};  // the outline
  }
  return {c, 1.0f};
}

}  // namespace

Image AppIcon(int size) {
  // 4 x 4 samples a pixel: smooth edges, and a coverage that becomes the alpha.
  constexpr int kSub = 4;
  Image img(size, size, 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb sum{0, 0, 0};
      float cover = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const auto [c, a] = IconSample((x + (sx + 0.5f) / kSub) / size, (y + (sy + 0.5f) / kSub) / size);
          for (int k = 0; k < 3; ++k) sum[k] += c[k] * a;
          cover += a;
        }
      std::uint8_t* p = img.At(x, y);
      for (int k = 0; k < 3; ++k) p[k] = cover > 0 ? Byte(sum[k] / cover) : 0;
      p[3] = Byte(255.0f * cover / (kSub * kSub));
    }
  return img;
}

}  // namespace keztex
