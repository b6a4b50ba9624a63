// Qt message boxes for platform::ShowMessage.
#pragma once

namespace platform::qt {

// From now on platform::ShowMessage shows a modal box (caption, text, OK) over the active window.
// Needs a QApplication.
void InstallMessageBoxHandler();

}  // namespace platform::qt
