/*
 * Builds the reference windows the benchmarks are timed against and reads a savegame folder for
 * them in a single pass. FloorScan::run() collects names and packed local times and sorts an index
 * over them, which lines() turns into list text; read the results only after run() has returned
 * true. The folder overload of make_controls_window() joins the two halves. A FirstPaint has to be
 * attached before its window is shown, and its wait() then drives the event loop until that window
 * is drawn.
 */
#include "window_floor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <ctime>

#include "core/version.hpp"
#include "window/controls.hpp"
#include "window/twips.hpp"

namespace qlm::bench {
namespace {

// Compares the last three characters only, so no dot is needed; "GAME1.Sgm" matches, "GAME1.sGM"
// does not.
bool is_savegame(std::string_view name) {
    if (name.size() < 3) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 3);
    return tail == "SGM" || tail == "sgm" || tail == "Sgm" || tail == "DBS" || tail == "dbs" ||
           tail == "Dbs";
}

}  // namespace

bool FloorScan::run(const platform::Folder& held) {
    entries_.clear();
    // A fresh descriptor has its own read position, so each run lists from the start, and
    // closedir() leaves the held handle open.
    const int fd = ::openat(held.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    // A removed folder can stay open through its handle; its link count of zero tells it from an
    // empty one.
    if (fd < 0 || ::fstat(fd, &folder) != 0 || folder.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (is_savegame(name)) {
            struct stat s {};
            // Flag 0 follows links: a link to a regular file counts, a dangling one is skipped.
            if (::fstatat(fd, item->d_name, &s, 0) != 0 || !S_ISREG(s.st_mode)) {
                continue;
            }
            std::tm t{};
            ::localtime_r(&s.st_mtime, &t);
            // Each multiplier exceeds its field's largest value, so no field spills into the next.
            // Within a day, 12:30:05 gives (12 * 64 + 30) * 64 + 5 = 51077, and 12:31:00 gives
            // 51136.
            const std::uint64_t key =
                ((((static_cast<std::uint64_t>(t.tm_year) * 16 + t.tm_mon) * 32 + t.tm_mday) * 32 +
                  t.tm_hour) *
                     64 +
                 t.tm_min) *
                    64 +
                t.tm_sec;
            entries_.push_back({std::string(name), key});
        } else if (platform::is_temporary_name(name)) {
            platform::remove_if_stale_temporary(held, item->d_name);
        }
    }
    ::closedir(dir);
    order_.clear();
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        order_.emplace_back(entries_[i].key, i);
    }
    // std::sort is not stable, so the index settles equal times: keys 5, 9, 5 come out as entries
    // 1, 0, 2.
    std::sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    return true;
}

QStringList FloorScan::lines() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(order_.size()));
    for (const auto& [key, i] : order_) {
        const std::string& name = entries_[i].name;
        lines.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    return lines;
}

ControlsWindow make_controls_window() {
    ControlsWindow w;
    w.window = std::make_unique<QWidget>(nullptr, form_window_flags());
    QWidget& window = *w.window;
    window.setWindowTitle(QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
    dress_window(window);
    const Controls controls = make_controls(window);
    // As start-up leaves them: the time column hidden.
    const auto control = [&](Control c) { return at(controls, c); };
    control(Control::Label4)->hide();
    control(Control::Label1)->move(twips(kLabel1LeftWithoutTimes), control(Control::Label1)->y());
    // static_cast checks nothing at run time, so these three controls must really be of these
    // classes.
    w.select_list = static_cast<QListWidget*>(control(Control::SelectList));
    w.status = static_cast<QListWidget*>(control(Control::status));
    w.do_it = static_cast<QPushButton*>(control(Control::Comm_DoIt));
    return w;
}

ControlsWindow make_controls_window(const QStringList& lines) {
    ControlsWindow w = make_controls_window();
    w.select_list->addItems(lines);
    w.select_list->setCurrentRow(0);
    w.status->addItem(QStringLiteral("ready to go..."));
    return w;
}

// An unreadable folder gives a window with an empty list, not an error.
ControlsWindow make_controls_window(const std::filesystem::path& folder) {
    auto held = platform::open_folder(folder);
    FloorScan scan;
    if (!held || !scan.run(held.value())) {
        return make_controls_window(QStringList());
    }
    ControlsWindow w = make_controls_window(scan.lines());
    // Moved only after the scan has used it; the folder then stays held as long as the window.
    w.held = std::move(held.value());
    return w;
}

void show(ControlsWindow& w) {
    w.window->show();
    w.window->activateWindow();
}

std::unique_ptr<QListWidget> make_list_window(const QStringList& lines) {
    auto list = std::make_unique<QListWidget>();
    list->resize(twips(kNarrowClientWidth), twips(kClientHeight));
    const ControlLayout& select_list = layout_of(Control::SelectList);
    QFont font(QString::fromLatin1(select_list.family));
    font.setPointSizeF(select_list.points);
    font.setBold(select_list.bold);
    list->setFont(font);
    list->addItems(lines);
    return list;
}

QStringList twenty_lines() {
    QStringList lines;
    for (int i = 0; i < 20; ++i) {
        // Even numbers only, f0.SGM to f38.SGM, as folder_with(40) names its savegames.
        lines << QStringLiteral("f%1.SGM").arg(i * 2);
    }
    return lines;
}

void restart_status(QListWidget& status) {
    status.clear();
    status.addItem(QStringLiteral("ready to go..."));
    // Draws the reset now, so that its repaint does not fall into the caller's timed part.
    QCoreApplication::processEvents();
}

FirstPaint::FirstPaint(QWidget& window) {
    window.installEventFilter(this);
}

void FirstPaint::wait() {
    // The paint of the window and its children runs inside one round of events, so once the
    // window has seen its paint event the round that delivered it has drawn them all.
    while (!painted_) {
        // Returns at once when nothing is pending, so this polls, and never ends for a window that
        // is not shown.
        QCoreApplication::processEvents();
    }
}

bool FirstPaint::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        painted_ = true;
    }
    // The filter runs before the widget handles the event; returning true would swallow the paint.
    return false;
}

}  // namespace qlm::bench
