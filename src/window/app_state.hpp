#pragma once

#include <filesystem>

#include "catalogue/catalogue.hpp"
#include "core/selection.hpp"
#include "platform/platform.hpp"

namespace qlm {

// The program-wide state: created in main, passed by reference, alive for the whole run. It
// lives here, where the program is assembled; the floors below are given only what they read.
struct AppState {
    std::filesystem::path gamepath;  // the folder every savegame and the backup lie in
    platform::Folder folder;         // gamepath, opened once at start-up and held to the end
    Catalogue catalogue;
    Selection selection;
    bool show_time = false;
    bool startup_done = false;
};

}  // namespace qlm
