// Modal message box with a caption and an OK button. The window shell installs the real dialog;
// tools print to stderr; tests capture the messages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using MessageHandler = std::function<void(const std::string& text, const std::string& caption)>;

// Shows text under caption and returns once the user has confirmed it.
void ShowMessage(std::string_view text, std::string_view caption);

// Replaces the handler; returns the previous one. An empty handler restores the stderr default.
MessageHandler SetMessageHandler(MessageHandler handler);

// Collects every message shown while it lives, instead of showing them (tests).
class MessageCapture {
 public:
  struct Message {
    std::string text;
    std::string caption;
  };
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::vector<Message>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  std::vector<Message> messages_;
  MessageHandler previous_;
};

}  // namespace platform
