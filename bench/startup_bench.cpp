// Start-up until the window is shown with its list filled, against a bare window holding one
// list of the same 20 lines, and against a window of the same ten controls and fonts without
// any of the program's logic; all on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "bench_support.hpp"
#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"

namespace {

class QuietDialogs : public qlm::Dialogs {
  public:
    void message(std::string_view, std::string_view) override {}
    void terminate(int) override {}
};

// Times building a window and showing it up to its first paint; tearing it down is not timed.
template <typename Build>
void time_until_shown(benchmark::State& st, Build build) {
    for (auto _ : st) {
        auto window = build();
        QCoreApplication::processEvents();
        st.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
}

// The program's window with everything it needs alive for as long as it is.
struct Program {
    qlm::AppState state;
    qlm::FileSystem fs;
    QuietDialogs dialogs;
    std::unique_ptr<qlm::Form_main> form;
};

void startup_ours(benchmark::State& st) {
    const auto& folder = qlm::bench::folder_with(40);  // 20 savegames
    time_until_shown(st, [&] {
        auto program = std::make_unique<Program>();
        program->form =
            std::make_unique<qlm::Form_main>(program->state, program->fs, program->dialogs);
        qlm::start_up(program->state, program->fs, *program->form, program->dialogs,
                      [&] { return qlm::Result<std::filesystem::path>(folder); });
        return program;
    });
}

void startup_floor(benchmark::State& st) {
    time_until_shown(st, [] {
        auto window = std::make_unique<QWidget>();
        auto* list = new QListWidget(window.get());
        for (int i = 0; i < 20; ++i) {
            list->addItem(QString("f%1.SGM").arg(i * 2));
        }
        window->show();
        return window;
    });
}

QFont font_of(const char* family, double points, bool bold) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void startup_same_controls(benchmark::State& st) {
    time_until_shown(st, [] {
        auto window = std::make_unique<QWidget>();
        window->setFixedSize(258, 274);
        for (int i = 0; i < 5; ++i) {
            auto* button = new QPushButton("button", window.get());
            button->setGeometry(10 + i * 48, 150, 45, 20);
            button->setFont(font_of("Comic Sans MS", 8.25, false));
        }
        for (int i = 0; i < 3; ++i) {
            auto* label = new QLabel("label", window.get());
            label->setGeometry(10 + i * 80, 3, 60, 17);
            label->setFont(font_of("Comic Sans MS", 9, true));
        }
        auto* list = new QListWidget(window.get());
        list->setGeometry(8, 24, 241, 116);
        list->setFont(font_of("System", 9.75, true));
        for (int i = 0; i < 20; ++i) {
            list->addItem(QString("f%1.SGM").arg(i * 2));
        }
        list->setCurrentRow(0);
        auto* status = new QListWidget(window.get());
        status->setGeometry(8, 199, 241, 64);
        status->addItem("ready to go...");
        window->show();
        return window;
    });
}

}  // namespace

BENCHMARK(startup_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(startup_floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(startup_same_controls)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
