// Runs the GoogleTest cases of a window test inside the program's application object (Xvfb when
// headless).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <QSurfaceFormat>
#include <cstring>

#include "GlobalUnits/OpenGL15.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SurfaceFormatQt.h"

namespace {

// Mesa unloads its GL driver (dri/*_dri.so) when the application closes its display, before the
// leak check at exit; the blocks the driver keeps in its own globals would then look leaked from an
// unknown module that no suppression can name. Pinning the loaded driver keeps them reachable, so
// the leak check reports only what is really lost.
void PinGLDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // never closed
        return 0;
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  MaskFloatingPointExceptions();
  QSurfaceFormat::setDefaultFormat(platform::qt::ViewSurfaceFormat());
  platform::qt::Application app(argc, argv);
  const int result = RUN_ALL_TESTS();
  PinGLDrivers();
  return result;
}
