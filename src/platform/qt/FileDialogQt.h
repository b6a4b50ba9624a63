// The open-file dialog.
#pragma once

#include <string>

class QWidget;

namespace platform::qt {

// Modal open-file dialog over parent, offering files that match filter (Qt form, for example
// "BSP (*.bsp)"). The chosen file's path, or "" when the user cancelled.
std::string OpenFileDialog(QWidget* parent, const std::string& filter = "BSP (*.bsp)");

}  // namespace platform::qt
