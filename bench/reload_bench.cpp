// The whole reload as the player waits for it (the "reload list" button): the folder scanned,
// the savegames ordered newest first, the list filled and drawn, the newest highlighted and
// selected, the status line added. Against the cheapest correct way to do exactly that work:
// one pass of the folder that stats only the savegame-named files and meets the stale
// temporaries' rule on the way (the program's own rule: already the fewest calls that can tell
// a leftover from a running refresh's file, and the floor must not drift from it), the local time
// of each savegame, one sort, one fill of a list widget of the same kind, on a window of the same
// ten controls.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "core/selection.hpp"
#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window_floor.hpp"

namespace {

void reload_ours(benchmark::State& st) {
    qlm::AppState state;
    state.gamepath = qlm::bench::folder_with(static_cast<int>(st.range(0)));
    state.folder = qlm::platform::open_folder(state.gamepath).value();
    qlm::FileSystem files;
    qlm::bench::QuietDialogs dialogs;
    qlm::Form_main form(state, files, dialogs);
    qlm::bench::FirstPaint painted(form);
    form.show();
    painted.wait();
    for (auto _ : st) {
        form.reload_list();
        QCoreApplication::processEvents();
    }
}

bool is_savegame(std::string_view name) {
    if (name.size() < 3) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 3);
    return tail == "SGM" || tail == "sgm" || tail == "Sgm" || tail == "DBS" || tail == "dbs" ||
           tail == "Dbs";
}

struct FloorEntry {
    std::string name;
    std::uint64_t key;  // the local time's fields packed so that later is larger
    std::array<char, 5> time;
};

void reload_floor(benchmark::State& st) {
    const std::filesystem::path& folder = qlm::bench::folder_with(static_cast<int>(st.range(0)));
    qlm::bench::ControlsWindow w = qlm::bench::make_controls_window();
    qlm::bench::FirstPaint painted(*w.window);
    w.window->show();
    painted.wait();

    std::vector<FloorEntry> entries;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    qlm::Selection selection;
    const qlm::platform::Folder held = qlm::platform::open_folder(folder).value();
    for (auto _ : st) {
        entries.clear();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            st.SkipWithError("cannot read the folder");
            break;
        }
        const int dir_fd = ::dirfd(dir);
        while (const dirent* item = ::readdir(dir)) {
            const std::string_view name(item->d_name);
            if (is_savegame(name)) {
                struct stat s {};
                if (::fstatat(dir_fd, item->d_name, &s, 0) != 0 || !S_ISREG(s.st_mode)) {
                    continue;
                }
                std::tm t{};
                ::localtime_r(&s.st_mtime, &t);
                const std::uint64_t key =
                    ((((static_cast<std::uint64_t>(t.tm_year) * 16 + t.tm_mon) * 32 + t.tm_mday) *
                          32 +
                      t.tm_hour) *
                         64 +
                     t.tm_min) *
                        64 +
                    t.tm_sec;
                entries.push_back({std::string(name),
                                   key,
                                   {static_cast<char>('0' + t.tm_hour / 10),
                                    static_cast<char>('0' + t.tm_hour % 10), ':',
                                    static_cast<char>('0' + t.tm_min / 10),
                                    static_cast<char>('0' + t.tm_min % 10)}});
            } else if (qlm::platform::is_temporary_name(name)) {
                qlm::platform::remove_if_stale_temporary(held, item->d_name);
            }
        }
        ::closedir(dir);

        // Newest first; equal times in the order the folder listed them.
        order.clear();
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            order.emplace_back(entries[i].key, i);
        }
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(order.size()));
        for (const auto& [key, i] : order) {
            const std::string& name = entries[i].name;
            lines.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }

        if (!w.window->isActiveWindow()) {
            w.window->activateWindow();
        }
        w.select_list->setUpdatesEnabled(false);
        w.select_list->clear();
        w.select_list->addItems(lines);
        w.select_list->setCurrentRow(0);
        w.select_list->setUpdatesEnabled(true);
        if (!order.empty()) {
            selection.selected_name = entries[order.front().second].name;
            selection.selected_path = folder / selection.selected_name;
        }
        w.do_it->setEnabled(!order.empty());
        w.status->addItem(QStringLiteral("ready to go..."));
        w.status->scrollToBottom();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(selection);
    }
}

}  // namespace

BENCHMARK(reload_ours)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(reload_floor)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
