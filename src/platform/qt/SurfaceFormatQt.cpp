// The 3D view's GL surface format.
#include "platform/qt/SurfaceFormatQt.h"

namespace platform::qt {

// Builds a fresh format on each call; red, green and blue are asked at 8 bits each, while the
// alpha size is left at Qt's default.
QSurfaceFormat ViewSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setSwapInterval(0);
  return format;
}

}  // namespace platform::qt
