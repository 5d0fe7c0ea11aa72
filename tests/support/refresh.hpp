#pragma once

#include <filesystem>

#include "catalogue/catalogue.hpp"
#include "core/selection.hpp"
#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace qlm::fixture {

// The part of the program-wide state the core works on, for tests without a window.
struct CoreState {
    std::filesystem::path gamepath;
    Catalogue catalogue;
    Selection selection;
};

// Refreshes one savegame of a folder as the button does, and hands back what the player saw.
inline RecordingUi refresh_in(const std::filesystem::path& folder, FileSystem& fs,
                              const std::filesystem::path& name = "GAME1.SGM") {
    RecordingUi ui;
    fill_up(folder, Selection{name, folder / name}, fs, ui);
    return ui;
}

inline RecordingUi refresh_in(const std::filesystem::path& folder,
                              const std::filesystem::path& name = "GAME1.SGM") {
    FileSystem fs;
    return refresh_in(folder, fs, name);
}

#ifdef __linux__
// Mounts a tmpfs of the given size ("size=40k") over folder; false where that is not allowed.
inline bool mount_small_tmpfs(const std::filesystem::path& folder, const char* size) {
    return ::mount("qlm-test", folder.c_str(), "tmpfs", 0, size) == 0;
}

// Detaches a mount a test made, however the test ends.
struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
};
#endif

}  // namespace qlm::fixture
