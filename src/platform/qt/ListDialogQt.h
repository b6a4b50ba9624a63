// A small modal list to pick one item from (the levels inside an archive).
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform::qt {

// Shows items in the given order, the first selected; the index of the item chosen (double-click
// or OK), or nullopt when the user cancelled. The dialog's object name is "listDialog" and its
// list's "listItems", for the tests.
std::optional<std::size_t> ChooseFromList(QWidget* parent, const std::string& title, const std::string& label,
                                          const std::vector<std::string>& items);

}  // namespace platform::qt
