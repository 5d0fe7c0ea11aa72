#pragma once

#include <string_view>

namespace qlm {

// The side effects the core asks of the window: the status log's two operations, a modal
// message with one OK button, and ending the program. Tests pass a recording double.
class Ui {
  public:
    virtual ~Ui() = default;

    // Adds a new last line to the status list and scrolls it into view.
    virtual void status_add(std::string_view text) = 0;
    // Extends the last line of the status list.
    virtual void status_append(std::string_view text) = 0;
    // Shows text (a CR is a line break) under caption and returns once it is dismissed.
    virtual void message(std::string_view text, std::string_view caption) = 0;
    // Ends the program at once. A test double may return; callers then return straight away.
    virtual void terminate(int exit_code) = 0;
};

}  // namespace qlm
