#pragma once

#include <string_view>

#include "core/ui.hpp"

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

  private:
    StatusLog& log_;
    Dialogs& dialogs_;
};

}  // namespace qlm
