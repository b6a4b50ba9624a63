// Event delivery that catches what the engine throws, so one failed event does not end the program.
#include "platform/qt/ApplicationQt.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/MessageBox.h"

namespace platform::qt {
namespace {

// The message box runs its own event loop; an event that throws again meanwhile (the next frame)
// is reported on stderr instead of stacking boxes.
bool showingError = false;

void Report(const std::string& what) {
  const std::string text = "The program stopped an operation that failed and goes on: " + what;
  if (showingError) {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    return;
  }
  showingError = true;
  ShowMessage(text, "Error");
  showingError = false;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report("an unknown error");
  }
  return false;
}

}  // namespace platform::qt
