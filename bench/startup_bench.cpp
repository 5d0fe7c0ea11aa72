// The program's whole start-up, until its window has been painted with the list filled, against
// a window of the same ten controls and fonts whose list is read from the same folder in the
// cheapest correct pass, without any other of the program's logic, and against a top-level list
// of 20 lines; all on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench_support.hpp"
#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"
#include "window_floor.hpp"

namespace {

// Times building a window up to its first paint; tearing it down is not timed.
template <typename Build>
void time_until_painted(benchmark::State& st, Build build) {
    for (auto _ : st) {
        auto window = build();
        st.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
}

// The program's window with everything it needs alive for as long as it is.
struct Program {
    qlm::AppState state;
    qlm::FileSystem files;
    qlm::bench::QuietDialogs dialogs;
    std::unique_ptr<qlm::Form_main> form;
};

void startup_ours(benchmark::State& st) {
    const auto& folder = qlm::bench::folder_with(40);  // 20 savegames
    time_until_painted(st, [&] {
        auto program = std::make_unique<Program>();
        program->form =
            std::make_unique<qlm::Form_main>(program->state, program->files, program->dialogs);
        qlm::bench::FirstPaint painted(*program->form);
        qlm::start_up(program->state, program->files, *program->form, program->dialogs,
                      [&] { return qlm::Result<std::filesystem::path>(folder); });
        painted.wait();
        return program;
    });
}

void startup_same_controls(benchmark::State& st) {
    const auto& folder = qlm::bench::folder_with(40);
    time_until_painted(st, [&] {
        auto w =
            std::make_unique<qlm::bench::ControlsWindow>(qlm::bench::make_controls_window(folder));
        qlm::bench::FirstPaint painted(*w->window);
        qlm::bench::show(*w);
        painted.wait();
        return w;
    });
}

void startup_list(benchmark::State& st) {
    time_until_painted(st, [] {
        auto list = qlm::bench::make_list_window(qlm::bench::twenty_lines());
        qlm::bench::FirstPaint painted(*list);
        list->show();
        painted.wait();
        return list;
    });
}

}  // namespace

BENCHMARK(startup_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(startup_same_controls)->Unit(benchmark::kMicrosecond);
BENCHMARK(startup_list)->Unit(benchmark::kMicrosecond);
