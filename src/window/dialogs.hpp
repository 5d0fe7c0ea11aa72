#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "core/ui.hpp"

class QEventLoop;
class QWidget;

namespace qlm {

class StatusLog;

// The two things the window cannot test by itself: a modal message and the end of the
// program. Window tests put a recording double here.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void message(std::string_view text, std::string_view caption) = 0;
    virtual void terminate(int exit_code) = 0;
};

// A modal message box with one OK button; ending the program at once, with no further events.
class QtDialogs : public Dialogs {
  public:
    void message(std::string_view text, std::string_view caption) override;
    [[noreturn]] void terminate(int exit_code) override;
};

// What the core sees: the status log of the window and its dialogs.
class WindowUi : public Ui {
  public:
    WindowUi(StatusLog& log, Dialogs& dialogs) : log_(log), dialogs_(dialogs) {}

    void status_add(std::string_view text) override;
    void status_append(std::string_view text) override;
    void message(std::string_view text, std::string_view caption) override {
        dialogs_.message(text, caption);
    }
    void terminate(int exit_code) override { dialogs_.terminate(exit_code); }

    // A wait for another run runs the window's events for ms (a nested event loop): it is
    // drawn and answers, and closing it ends the wait. The controls that would start other
    // work on the folder or the selection rest meanwhile, until done_waiting.
    bool wait_a_little(int ms) override;
    void done_waiting() override;
    // The controls that rest while a refresh waits, and the one that holds the input focus
    // meanwhile where a resting one had it (so that the next in the tab order, "close", does
    // not get it and a second Return does not end the program).
    void set_resting(std::vector<QWidget*> controls, QWidget* focus_meanwhile) {
        resting_ = std::move(controls);
        focus_meanwhile_ = focus_meanwhile;
    }
    // Whether a refresh waits now: nothing else may change the list under it.
    bool waiting() const { return waiting_; }
    // The window is closing: a wait ends at once, and gives up.
    void stop_waiting();

  private:
    StatusLog& log_;
    Dialogs& dialogs_;
    std::vector<QWidget*> resting_;
    std::vector<bool> were_enabled_;
    QWidget* focus_meanwhile_ = nullptr;
    QWidget* focus_before_ = nullptr;  // a resting control that had the focus
    QEventLoop* loop_ = nullptr;
    bool waiting_ = false;
    bool stopped_ = false;
};

}  // namespace qlm
