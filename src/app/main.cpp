// Program entry: the window, its start-up and the message loop.
#include <QSurfaceFormat>

#include "GlobalUnits/OpenGL15.h"
#include "app/FormMain.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/MessageBoxQt.h"
#include "platform/qt/SurfaceFormatQt.h"

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  QSurfaceFormat::setDefaultFormat(platform::qt::ViewSurfaceFormat());
  platform::qt::Application app(argc, argv);
  platform::qt::InstallMessageBoxHandler();

  TFrmMain form;
  form.show();
  if (!form.FormCreate()) return 1;  // the start level is missing: its message has been shown
  return app.exec();
}
