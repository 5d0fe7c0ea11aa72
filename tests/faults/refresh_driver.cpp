// Runs the real refresh on one savegame of a folder and prints what the player would see, so
// that faults can be injected into this process's system calls from outside.
//   refresh_driver FOLDER SAVEGAME [MARKER]
// With MARKER, access(MARKER) comes just before the refresh and access(MARKER.end) just after.
// Output: one "line: ..." per status line, one "message: ..." per message box. Exit status:
// 0 refreshed, 3 a failure was reported, 1 the program would have ended (too short).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER SAVEGAME [MARKER]\n", argv[0]);
        return 2;
    }
    qlm::fixture::CoreState state;
    state.gamepath = argv[1];
    state.selection = {argv[2], state.gamepath};
    qlm::FileSystem files;
    qlm::fixture::RecordingUi ui;
    // As the program does: the folder is held from the start, and the savegame was picked from
    // a fresh scan of it.
    auto held = qlm::platform::open_folder(state.gamepath);
    if (!held) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    state.folder = std::move(held.value());
    if (!qlm::scan_folder(state.catalogue, state.folder, files).status.ok()) {
        std::fprintf(stderr, "cannot scan %s\n", argv[1]);
    }
    if (argc == 4) {
        // A system call the fault harness finds in a trace: everything after it is the refresh.
        [[maybe_unused]] const int ignored = ::access(argv[3], F_OK);
    }
    qlm::fill_up(state.folder, state.selection, files, ui);
    if (argc == 4) {
        [[maybe_unused]] const int ignored =
            ::access((std::string(argv[3]) + ".end").c_str(), F_OK);
    }

    for (const auto& line : ui.lines) {
        std::printf("line: %s\n", line.c_str());
    }
    for (const auto& m : ui.messages) {
        std::printf("message: %s | %s\n", m.caption.c_str(), m.text.c_str());
    }
    if (ui.exit_status) {
        return 1;
    }
    return ui.messages.empty() ? 0 : 3;
}
