#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;
struct AppState;

struct savegame_entry {
    std::filesystem::path name;  // as the file system reports it, without its folder
    std::string time;            // hh:mm of the last modification, local time
    std::string sortkey;         // YYYYMMDDhhmmss of the last modification, local time
};

// The savegames of the folder, slot 1 first. It grows with the folder: a folder with more
// savegames than any fixed table would hold is still listed whole.
struct Catalogue {
    std::vector<savegame_entry> entries;

    int nfiles() const { return static_cast<int>(entries.size()); }
    // n counts from 1, as the list's lines do from 0.
    const savegame_entry& slot(int n) const { return entries.at(static_cast<std::size_t>(n - 1)); }
};

struct Selection {
    std::filesystem::path selected_name;
    std::filesystem::path selected_path;

    bool empty() const { return selected_name.empty(); }
};

// Whether a file name counts as a savegame: its last three characters are one of the six
// spellings the games use, compared case-sensitively.
bool is_savegame_name(const std::filesystem::path& name);

savegame_entry make_entry(const std::filesystem::path& name, const platform::LocalTime& modified);

// The savegame list's line for one entry: its name, after its time when show_time is on.
std::string list_line(const savegame_entry& entry, bool show_time);

// Replaces the catalogue with the savegames of state.gamepath, in listing order, and removes
// the temporaries a killed refresh left there. On a folder that cannot be read the catalogue
// is left empty and the reason returned.
Status scan_folder(AppState& state, FileSystem& fs);

// Newest first; savegames modified in the same second keep their listing order.
void sort_by_time(Catalogue& catalogue);

// Makes slot n (1 to nfiles) the selection.
void select_entry(AppState& state, int n);

// The selection names nothing (a folder without savegames).
void clear_selection(AppState& state);

}  // namespace qlm
