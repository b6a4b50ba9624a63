// The sky box: a textured cube around the viewer, compiled once into a display list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "GlobalUnits/math3d.h"

class TSkyBox {
 public:
  // Face order of the sky shader's six images.
  enum Face { kRight = 0, kLeft = 1, kFront = 2, kBack = 3, kUp = 4, kDown = 5 };

  // Enables the sky box with these GL texture names, in Face order. A later call (a new level
  // with its own sky) rebuilds the cube with the new images and the current WorldSize.
  void SetFaceTextures(const std::array<std::uint32_t, 6>& textures);
  // Disables the box and forgets its images and list: a level open may delete those textures.
  void Clear();
  // Draws the cube centred on centre (level units); nothing at all until face textures are set.
  // The caller sets culling (back faces) and depth state.
  void Draw(const TVector3& centre);

  std::array<std::uint32_t, 6> FaceTextures{};  // GL texture names, Face order
  std::int32_t DisplayList = -1;                // GL display list of the cube; -1 while not built
  bool Enabled = false;

 private:
  // Compiles the cube of half size WorldSize; each face binds its image with clamped edges.
  void BuildList();
};

// Lives from start-up to the end of the process; its display list belongs to the GL context of
// the program's view and goes with it.
extern std::unique_ptr<TSkyBox> SkyBox;
