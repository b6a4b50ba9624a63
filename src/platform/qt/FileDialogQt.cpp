// Open-file dialog over QFileDialog.
#include "platform/qt/FileDialogQt.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "platform/FileSystem.h"

namespace platform::qt {
namespace {

// The program writes no files, but Qt's file dialog stores its history (folders visited, view
// mode, column widths) in the user's settings file whenever it closes, with no switch to turn
// that off. The program keeps no settings of its own, so user-scope settings are pointed below a
// device file, where no folder can ever be made: the dialog then reads and writes nothing.
void KeepSettingsOutOfTheHome() {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, "/dev/null/settings");
}

}  // namespace

std::string OpenFileDialog(QWidget* parent, const std::string& filter) {
  KeepSettingsOutOfTheHome();
  // The dialog starts in the folder of the last file chosen in this run; at first, the program's.
  static QString folder = QFile::decodeName(platform::ExecutableDir().c_str());
  // Qt's own dialog: a desktop's native one keeps its own history in the user's home.
  const QString name = QFileDialog::getOpenFileName(parent, "Open", folder, QString::fromStdString(filter),
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  if (name.isEmpty()) return {};
  folder = QFileInfo(name).absolutePath();
  return QFile::encodeName(name).toStdString();  // the file system's own bytes
}

}  // namespace platform::qt
