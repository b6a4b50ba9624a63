// Small deterministic helpers for procedural pictures: hashed value noise and colour mixing.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace keztex {

using Rgb = std::array<float, 3>;  // 0..255 per channel

// Hash of integer lattice coordinates to [0, 1).
inline float Hash(int x, int y, int z = 0, int seed = 0) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(z) * 2147483647u + static_cast<std::uint32_t>(seed) * 144665u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / float(0x1000000);
}

inline float Smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise in [0, 1), repeating every period cells on x and y so that textures tile.
inline float Noise2(float x, float y, int period, int seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = Smooth(x - x0), fy = Smooth(y - y0);
  auto h = [&](int i, int j) {
    return Hash(((i % period) + period) % period, ((j % period) + period) % period, 0, seed);
  };
  const float a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * fx;
  const float b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * fx;
  return a + (b - a) * fy;
}

// Tiling fractal noise over [0, 1) x [0, 1) with base frequency cells per side.
inline float Fractal2(float u, float v, int cells, int octaves, int seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const int c = cells << o;
    sum += amp * Noise2(u * c, v * c, c, seed + o);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

// Value noise over 3D space (used on directions for the sky, which need no tiling).
inline float Noise3(float x, float y, float z, int seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y)),
            z0 = static_cast<int>(std::floor(z));
  const float fx = Smooth(x - x0), fy = Smooth(y - y0), fz = Smooth(z - z0);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  float c[2];
  for (int k = 0; k < 2; ++k) {
    const float a = lerp(Hash(x0, y0, z0 + k, seed), Hash(x0 + 1, y0, z0 + k, seed), fx);
    const float b = lerp(Hash(x0, y0 + 1, z0 + k, seed), Hash(x0 + 1, y0 + 1, z0 + k, seed), fx);
    c[k] = lerp(a, b, fy);
  }
  return lerp(c[0], c[1], fz);
}

inline Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

inline Rgb Scale(const Rgb& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

inline std::uint8_t Byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace keztex
