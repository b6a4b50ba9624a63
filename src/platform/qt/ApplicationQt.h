// The program's Qt application object: no exception ever reaches the toolkit.
#pragma once

#include <QApplication>

namespace platform::qt {

// A QApplication whose event delivery stops any exception an event handler, slot or timer throws:
// the user sees its message under "Error" and the event loop goes on with the next event.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform::qt
