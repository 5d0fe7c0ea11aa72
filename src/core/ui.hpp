#pragma once

#include <chrono>
#include <string_view>
#include <thread>

namespace qlm {

// The side effects the core asks of the window: the status log's two operations, a modal
// message with one OK button, a pause while another run holds the folder, and ending the
// program. Tests pass a recording double.
class Ui {
  public:
    virtual ~Ui() = default;

    // Adds a new last line to the status list and scrolls it into view.
    virtual void status_add(std::string_view text) = 0;
    // Extends the last line of the status list.
    virtual void status_append(std::string_view text) = 0;
    // Shows text (a CR is a line break) under caption and returns once it is dismissed.
    virtual void message(std::string_view text, std::string_view caption) = 0;
    // Lets about ms pass while an operation waits for another run to let the folder go; a
    // window goes on drawing and answering meanwhile (a console just sleeps). False where the
    // player ended the wait (closed the window): the operation then gives up, changing nothing.
    virtual bool wait_a_little(int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    // Follows the last wait_a_little of one wait, however it ended.
    virtual void done_waiting() {}
    // Ends the program at once. A test double may return; callers then return straight away.
    virtual void terminate(int exit_code) = 0;
};

}  // namespace qlm
