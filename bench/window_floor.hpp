#pragma once

// The floors of the window benchmarks and the whole-process probe, built once here so that the
// in-process figures and the whole processes are measured against the same windows.

#include <QEvent>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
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
    platform::Folder held;
    std::unique_ptr<QWidget> window;
    QListWidget* select_list = nullptr;
    QListWidget* status = nullptr;
    QPushButton* do_it = nullptr;
};
ControlsWindow make_controls_window();

// The cheapest correct pass over a held savegame folder, as the reload and start-up need it:
// one listing through the held folder (one that was removed meanwhile is told, not listed as
// empty) that stats only the savegame-named files and applies the program's stale-temporary
// rule to each temporary it meets, the local time of each savegame, and one sort: newest first,
// equal times in the folder's order.
class FloorScan {
  public:
    // False where the folder cannot be read.
    bool run(const platform::Folder& held);
    // The names, newest first, as list lines.
    QStringList lines() const;
    const std::string& newest() const { return entries_[order_.front().second].name; }

  private:
    struct Entry {
        std::string name;
        std::uint64_t key;  // the local time's fields packed so that later is larger
    };
    std::vector<Entry> entries_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order_;
};

// The same ten controls holding the given savegame lines, the first highlighted, and one status
// line, as start-up leaves them.
ControlsWindow make_controls_window(const QStringList& lines);

// The same, with the savegames of a folder: held, as start-up holds it, and read by FloorScan.
ControlsWindow make_controls_window(const std::filesystem::path& folder);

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
