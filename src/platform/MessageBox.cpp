// Message box dispatch: the installed handler, or stderr when none is installed.
#include "platform/MessageBox.h"

#include <cstdio>

namespace platform {
namespace {

MessageHandler& CurrentHandler() {
  static MessageHandler handler;
  return handler;
}

}  // namespace

void ShowMessage(std::string_view text, std::string_view caption) {
  const std::string t(text), c(caption);
  // An empty std::function tests false, so with no handler the text goes to stderr.
  if (MessageHandler& h = CurrentHandler()) {
    h(t, c);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  // The previous handler is returned so callers can reinstall it, as MessageCapture does.
  MessageHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

MessageCapture::MessageCapture() {
  // The lambda keeps this and the destructor reinstalls previous_, so nested captures must end in
  // reverse order of creation to restore each handler.
  previous_ = SetMessageHandler([this](const std::string& text, const std::string& caption) {
    messages_.push_back({text, caption});
  });
}

MessageCapture::~MessageCapture() { SetMessageHandler(std::move(previous_)); }

}  // namespace platform
