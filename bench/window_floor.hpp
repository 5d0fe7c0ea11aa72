#pragma once

// The floors of the window benchmarks and the whole-process probe, built once here so that the
// in-process figures and the whole processes are measured against the same windows.

#include <QEvent>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string_view>

#include "window/dialogs.hpp"

namespace qlm::bench {

// Counts the messages it is asked to show; a benchmark that meets one has gone wrong.
class QuietDialogs : public Dialogs {
  public:
    void message(std::string_view, std::string_view) override { ++messages; }
    void terminate(int) override {}
    int messages = 0;
};

// The program's window drawn the plainest way: the same ten controls with the same captions,
// places, fonts and colours, the same window flags, fixed size and caption, the time heading
// hidden as start-up leaves it. None of the program's logic: no icon, no names for assistive
// tools, no tab order, no wiring, no scan.
struct ControlsWindow {
    std::unique_ptr<QWidget> window;
    QListWidget* select_list = nullptr;
    QListWidget* status = nullptr;
    QPushButton* do_it = nullptr;
};
ControlsWindow make_controls_window();

// The same ten controls holding the given savegame lines, the first highlighted, and one status
// line, as start-up leaves them.
ControlsWindow make_controls_window(const QStringList& lines);

// Shows the window and gives it the input focus, as start-up does.
void show(ControlsWindow& w);

// A top-level list of the given lines, as large as the program's window, in the savegame
// list's font.
std::unique_ptr<QListWidget> make_list_window(const QStringList& lines);

// The savegame lines of the 20-savegame start-up folder.
QStringList twenty_lines();

// Leaves the status list as start-up does, with its one line, drawn: a player's log holds a
// few lines, not the thousands a benchmark's repetitions would pile up.
void restart_status(QListWidget& status);

// Notes when the top-level widget it watches has been painted for the first time.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget& window);
    bool painted() const { return painted_; }
    // Runs the event loop until the watched window has been painted and its paint is done.
    void wait();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool painted_ = false;
};

}  // namespace qlm::bench
