// Program entry: the window, its start-up and the message loop.
#include <QSurfaceFormat>
#include <cstdio>
#include <string>
#include <vector>

#include "GlobalUnits/OpenGL15.h"
#include "app/FormMain.h"
#include "app/ProgramArguments.h"
#include "level/Q3BSPVisibility.h"
#include "platform/FileSystem.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/MessageBoxQt.h"
#include "platform/qt/SurfaceFormatQt.h"

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  // Help needs no display: answer it before the toolkit wants one.
  if (ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc)).action ==
      TProgramArguments::TAction::Help) {
    std::fputs(kProgramUsage, stdout);
    return 0;
  }
  QSurfaceFormat::setDefaultFormat(platform::qt::ViewSurfaceFormat());
  platform::qt::Application app(argc, argv);
  platform::qt::InstallMessageBoxHandler();

  // The toolkit has taken its own options (-platform, -display, ...) out of argv by now.
  const TProgramArguments arguments = ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (arguments.action == TProgramArguments::TAction::Refuse) {
    std::fprintf(stderr, "kezplayground: %s\n%s", arguments.reason.c_str(), kProgramUsage);
    return 2;
  }
  LevelLook = arguments.look;
  if (!arguments.baseFolder.empty() && !platform::DirectoryExists(arguments.baseFolder)) {
    std::fprintf(stderr, "kezplayground: the base folder %s does not exist\n%s", arguments.baseFolder.c_str(),
                 kProgramUsage);
    return 2;
  }
  TStartupOptions options;
  if (!arguments.levelFile.empty()) {
    options.levelFile = arguments.levelFile;
    options.searchForLevel = true;
  }
  options.baseFolder = arguments.baseFolder;
  options.gameFolder = arguments.gameFolder;
  VisibilityCulling = arguments.culling;

  TFrmMain form(options);
  form.show();
  if (!form.FormCreate()) return 1;  // the start level is missing: its message has been shown
  return app.exec();
}
