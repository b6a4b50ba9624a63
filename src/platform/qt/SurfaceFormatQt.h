// The GL surface format of the 3D view.
#pragma once

#include <QSurfaceFormat>

namespace platform::qt {

// Compatibility profile (display lists and glBitmap need it), double buffered, depth 24,
// stencil 8, no wait for the display. Set it as the default before the QApplication exists.
QSurfaceFormat ViewSurfaceFormat();

}  // namespace platform::qt
