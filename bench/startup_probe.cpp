// Whole-process start-up: from the process's start until its window has been painted once.
// "ours FOLDER" runs the program's start-up on a savegame folder, "controls FOLDER" shows a
// window of the same ten controls and fonts listing that folder's savegames, read in the
// cheapest correct pass, "list" a top-level list of 20 lines. Each ends right after
// its first paint the way the program itself ends, without tearing anything down.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"
#include "window_floor.hpp"

namespace {

[[noreturn]] void end_after(qlm::bench::FirstPaint& painted) {
    painted.wait();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc >= 2 ? argv[1] : "";
    const bool with_folder =
        argc == 3 && (std::strcmp(mode, "ours") == 0 || std::strcmp(mode, "controls") == 0);
    if (!with_folder && !(argc == 2 && std::strcmp(mode, "list") == 0)) {
        std::fprintf(stderr, "usage: %s ours FOLDER | controls FOLDER | list\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    if (std::strcmp(mode, "controls") == 0) {
        qlm::bench::ControlsWindow w =
            qlm::bench::make_controls_window(std::filesystem::path(argv[2]));
        qlm::bench::FirstPaint painted(*w.window);
        qlm::bench::show(w);
        end_after(painted);
    }
    if (std::strcmp(mode, "list") == 0) {
        const auto list = qlm::bench::make_list_window(qlm::bench::twenty_lines());
        qlm::bench::FirstPaint painted(*list);
        list->show();
        end_after(painted);
    }
    qlm::AppState state;
    qlm::FileSystem files;
    qlm::QtDialogs dialogs;
    qlm::Form_main form(state, files, dialogs);
    qlm::bench::FirstPaint painted(form);
    const std::filesystem::path folder = argv[2];
    qlm::start_up(state, files, form, dialogs,
                  [&] { return qlm::Result<std::filesystem::path>(folder); });
    end_after(painted);
}
