// Runs the GoogleTest cases of a window test inside the program's application object (Xvfb when
// headless).
#include <gtest/gtest.h>

#include <QSurfaceFormat>

#include "GlobalUnits/OpenGL15.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SurfaceFormatQt.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  MaskFloatingPointExceptions();
  QSurfaceFormat::setDefaultFormat(platform::qt::ViewSurfaceFormat());
  platform::qt::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
