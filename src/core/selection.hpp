#pragma once

#include <filesystem>

namespace qlm {

// The savegame the refresh works on: written only when a savegame list line is committed,
// read by the refresh.
struct Selection {
    std::filesystem::path selected_name;
    std::filesystem::path selected_path;

    bool empty() const { return selected_name.empty(); }
};

}  // namespace qlm
