#pragma once

#include <chrono>
#include <filesystem>

#include "catalogue/catalogue.hpp"
#include "core/selection.hpp"
#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "unmount.hpp"

#ifdef __linux__
#include <sys/mount.h>
#endif
#ifndef _WIN32
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <string>
#endif

namespace qlm::fixture {

// The part of the program-wide state the core works on, for tests without a window.
struct CoreState {
    std::filesystem::path gamepath;
    platform::Folder folder;  // gamepath, held as start-up holds it
    Catalogue catalogue;
    Selection selection;
};

// A folder held as start-up holds it; one that cannot be opened is left closed, and every use
// of it then fails as the folder's reading would.
inline platform::Folder hold(const std::filesystem::path& folder) {
    auto held = platform::open_folder(folder);
    return held ? std::move(held.value()) : platform::Folder{};
}

// Makes a file look as a killed refresh's leftover does once no refresh can still be running.
inline void make_old(const std::filesystem::path& file) {
#ifdef _WIN32
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
#else
    // Both times given: some FUSE drivers ignore a change that leaves the access time out.
    const ::timeval old{std::time(nullptr) - 3600, 0};
    const ::timeval times[2] = {old, old};
    ::utimes(file.c_str(), times);
#endif
}

// Refreshes one savegame of a folder as the button does, and hands back what the player saw.
inline RecordingUi refresh_in(const std::filesystem::path& folder, FileSystem& files,
                              const std::filesystem::path& name = "GAME1.SGM") {
    RecordingUi ui;
    auto held = platform::open_folder(folder);
    if (!held) {
        ui.status_add("cannot open the folder");
        return ui;
    }
    fill_up(held.value(), Selection{name, folder}, files, ui);
    return ui;
}

inline RecordingUi refresh_in(const std::filesystem::path& folder,
                              const std::filesystem::path& name = "GAME1.SGM") {
    FileSystem files;
    return refresh_in(folder, files, name);
}

#ifdef __linux__
// Mounts a tmpfs of the given size ("size=40k") over folder; false where that is not allowed.
inline bool mount_small_tmpfs(const std::filesystem::path& folder, const char* size) {
    return ::mount("qlm-test", folder.c_str(), "tmpfs", 0, size) == 0;
}

// Detaches a mount a test made (unmount), however the test ends.
struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { unmount(path); }
};
#endif

}  // namespace qlm::fixture
