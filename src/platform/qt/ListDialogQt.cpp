// List dialog over QDialog and QListWidget.
#include "platform/qt/ListDialogQt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace platform::qt {

std::optional<std::size_t> ChooseFromList(QWidget* parent, const std::string& title, const std::string& label,
                                          const std::vector<std::string>& items) {
  // The dialog lives on the stack and every widget is made with it as parent, so all of them go
  // with it when the function returns, after the row has been read.
  QDialog dialog(parent);
  dialog.setObjectName("listDialog");
  dialog.setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromStdString(label), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("listItems");
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  // Row 0 is current from the start, so OK alone answers 0; with no items the row stays -1, and
  // even OK gives nullopt.
  if (!items.empty()) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  dialog.resize(420, 360);
  // Cancel, Escape and closing the window all reject.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return static_cast<std::size_t>(list->currentRow());
}

}  // namespace platform::qt
