// Colour conversion and the debug box, in immediate-mode GL.
#include "GlobalUnits/glDrawHelper.h"

#include <GL/gl.h>

#include <string_view>

TVector3 ColorToVector(std::uint32_t color) {
  return MakeVector((color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f);
}

void DrawColoredBox(const TVector3& h) {
  const float x = h.x, y = h.y, z = h.z;
  glBegin(GL_QUADS);
  glColor3f(0, 1, 0);  // top, y = +hy
  glVertex3f(x, y, -z);
  glVertex3f(-x, y, -z);
  glVertex3f(-x, y, z);
  glVertex3f(x, y, z);
  glColor3f(1, 0.5f, 0);  // bottom, y = -hy
  glVertex3f(x, -y, z);
  glVertex3f(-x, -y, z);
  glVertex3f(-x, -y, -z);
  glVertex3f(x, -y, -z);
  glColor3f(1, 0, 0);  // z = +hz
  glVertex3f(x, y, z);
  glVertex3f(-x, y, z);
  glVertex3f(-x, -y, z);
  glVertex3f(x, -y, z);
  glColor3f(1, 1, 0);  // z = -hz
  glVertex3f(x, -y, -z);
  glVertex3f(-x, -y, -z);
  glVertex3f(-x, y, -z);
  glVertex3f(x, y, -z);
  glColor3f(0, 0, 1);  // x = -hx
  glVertex3f(-x, y, z);
  glVertex3f(-x, y, -z);
  glVertex3f(-x, -y, -z);
  glVertex3f(-x, -y, z);
  glColor3f(1, 0, 1);  // x = +hx
  glVertex3f(x, y, -z);
  glVertex3f(x, y, z);
  glVertex3f(x, -y, z);
  glVertex3f(x, -y, -z);
  glEnd();
}

namespace {

// 250 changes queue about 8 MB of state (plus their triangles). Measured on oa_thor: no frame
// rate lost against never finishing (BENCHMARKS.md).
constexpr int kStateChangesPerFinish = 250;
bool FinishQueuedState = false;
int StateChangesQueued = 0;

}  // namespace

void DetectQueuedSoftwareRasterizer() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  FinishQueuedState = renderer && std::string_view(renderer).find("llvmpipe") != std::string_view::npos;
  StateChangesQueued = 0;
}

void NoteDrawStateChange() {
  if (!FinishQueuedState || ++StateChangesQueued < kStateChangesPerFinish) return;
  StateChangesQueued = 0;
  glFinish();
}
