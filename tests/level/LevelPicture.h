// The level drawing of the camera's view as the frame draws it (world faces only, then whatever
// drawAfter draws in the same state), read back from the off-screen context; for tests that
// compare two ways of drawing or opening a level.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "level/Q3BSP.h"
#include "platform/OffscreenGL.h"

inline std::vector<std::uint8_t> ReadBackLevelDrawing(const platform::OffscreenGLContext& gl,
                                                      const std::function<void()>& drawAfter = {}) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Camera->Apply();
  glColor3f(1, 1, 1);
  glCullFace(GL_FRONT);
  DrawLevel(Level);
  if (drawAfter) drawAfter();
  glCullFace(GL_BACK);
  return gl.ReadPixels();
}
