// Open-file dialog over QFileDialog.
#include "platform/qt/FileDialogQt.h"

#include <QFile>
#include <QFileDialog>

namespace platform::qt {

std::string OpenFileDialog(QWidget* parent, const std::string& filter) {
  const QString name =
      QFileDialog::getOpenFileName(parent, "Open", QString(), QString::fromStdString(filter));
  if (name.isEmpty()) return {};
  return QFile::encodeName(name).toStdString();  // the file system's own bytes
}

}  // namespace platform::qt
