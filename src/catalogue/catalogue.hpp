#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/savegame_name.hpp"
#include "core/selection.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;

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

savegame_entry make_entry(std::filesystem::path name, const platform::LocalTime& modified);

// The savegame list's line for one entry: its name, after its time when show_time is on.
std::string list_line(const savegame_entry& entry, bool show_time);

// What a scan found besides the catalogue.
struct Scanned {
    Status status = success();  // the failure where the folder could not be read
    bool has_savegame = false;  // the presence check's answer, from the same pass
};

// Replaces the catalogue with the savegames of the held folder, in the order the folder lists
// them, and removes on the way the temporaries a killed refresh left there. On a folder that
// cannot be read the catalogue is left empty and the failure returned.
Scanned scan_folder(Catalogue& catalogue, const platform::Folder& folder, FileSystem& files);

// Newest first; savegames modified in the same second keep their listing order.
void sort_by_time(Catalogue& catalogue);

// Makes slot n (1 to nfiles) the selection.
void select_entry(const Catalogue& catalogue, const std::filesystem::path& gamepath, int n,
                  Selection& selection);

// The slot (1 to nfiles) of the savegame named name: listed so, or else the only one listed
// under a name that differs from it in case alone, as a folder that ignores case finds it; 0
// where there is none. The slot's name is the one to write to: the case typed only finds it.
int find_savegame(const Catalogue& catalogue, const std::filesystem::path& name);

// The name under which the folder lists the savegame named typed (a name within folder): typed
// itself where it is listed so; else the only listed name that differs from it in case alone,
// where both name the same file (a folder that ignores case, FAT or Windows); else none. The
// refresh and the restore write to that name: the case typed only finds the file.
std::optional<std::filesystem::path> listed_name(const Catalogue& catalogue,
                                                 const platform::Folder& folder, FileSystem& files,
                                                 const std::filesystem::path& typed);

// What a reload leaves for the savegame list to show.
struct Reloaded {
    std::string status_line;         // "ready to go...", or why there is nothing to refresh
    std::optional<Failure> failure;  // set when the folder could not be read
    std::string message;             // with a failure: what the player is told in a message
};

// The reload without its drawing, once scan_folder has been run with what it returned: orders
// the catalogue newest first and makes the newest savegame the selection, or clears the
// selection when there is none.
Reloaded reload_scanned(Catalogue& catalogue, Selection& selection,
                        const std::filesystem::path& gamepath, const Status& scanned);

}  // namespace qlm
