// The whole reload as the player waits for it (the "reload list" button): the folder scanned,
// the savegames ordered newest first, the list filled and drawn, the newest highlighted and
// selected, the status line added. Against the cheapest correct way to do exactly that work:
// one pass of the folder that stats only the savegame-named files and meets the stale
// temporaries' rule on the way (the program's own rule: already the fewest calls that can tell
// a leftover from a running refresh's file, and the floor must not drift from it), the local time
// of each savegame, one sort, one fill of a list widget of the same kind, on a window of the same
// ten controls.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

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

void reload_floor(benchmark::State& st) {
    const std::filesystem::path& folder = qlm::bench::folder_with(static_cast<int>(st.range(0)));
    qlm::bench::ControlsWindow w = qlm::bench::make_controls_window();
    qlm::bench::FirstPaint painted(*w.window);
    w.window->show();
    painted.wait();

    qlm::bench::FloorScan scan;
    qlm::Selection selection;
    const qlm::platform::Folder held = qlm::platform::open_folder(folder).value();
    for (auto _ : st) {
        if (!scan.run(held)) {
            st.SkipWithError("cannot read the folder");
            break;
        }
        const QStringList lines = scan.lines();

        if (!w.window->isActiveWindow()) {
            w.window->activateWindow();
        }
        w.select_list->setUpdatesEnabled(false);
        w.select_list->clear();
        w.select_list->addItems(lines);
        w.select_list->setCurrentRow(0);
        w.select_list->setUpdatesEnabled(true);
        if (!lines.isEmpty()) {
            selection.selected_name = scan.newest();
            selection.gamepath = folder;
        }
        w.do_it->setEnabled(!lines.isEmpty());
        w.status->addItem(QStringLiteral("ready to go..."));
        w.status->scrollToBottom();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(selection);
    }
}

}  // namespace

BENCHMARK(reload_ours)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(reload_floor)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
