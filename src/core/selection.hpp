#pragma once

#include <filesystem>

namespace qlm {

// The savegame the refresh works on: written only when a savegame list line is committed,
// read by the refresh.
struct Selection {
    std::filesystem::path selected_name;
    std::filesystem::path gamepath;  // the folder it was chosen in

    bool empty() const { return selected_name.empty(); }
    // Its full path, made from the two, never stored beside them. For showing only: the refresh
    // names the file within the folder held from start-up, never by a path looked up again.
    std::filesystem::path selected_path() const {
        return selected_name.empty() ? std::filesystem::path() : gamepath / selected_name;
    }
};

}  // namespace qlm
