// platform::ShowMessage as a modal QMessageBox.
#include "platform/qt/MessageBoxQt.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace platform::qt {

// Each call builds a new box over whatever window is active at that moment, and exec blocks the
// caller until OK; meanwhile application modality keeps every other window from taking input.
void InstallMessageBoxHandler() {
  SetMessageHandler([](const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  });
}

}  // namespace platform::qt
