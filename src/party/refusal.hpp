#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/selection.hpp"
#include "platform/platform.hpp"
#include "words/messages.hpp"

namespace qlm {

class FileSystem;

// Why a savegame must not be refreshed, as a failure report gives it.
using Refusal = words::Told;

// A file named within a held folder.
struct Place {
    const platform::Folder& folder;
    std::filesystem::path name;
};

// The temporaries tried for the refresh's new files, for it to write (see platform::Trial).
struct Trials {
    platform::Trial savegame;
    platform::Trial backup;
};

// Everything that can be known before writing, so that a refused file changes nothing and the
// previous backup stays. old is the savegame as read from where it really lies; the backup is
// named where it really lies too; one_folder says both are in the same folder, where one try
// tells whether both new files can keep the savegame's owner, mode and attributes. A restore
// asks the same of the file it writes: whatever a refresh would refuse, it refuses too. The
// temporaries tried go to tried, where it is given.
std::optional<Refusal> refusal(const platform::FileContent& old, const Place& savegame,
                               const Place& backup, bool one_folder, const Selection& selection,
                               FileSystem& files, Trials* tried = nullptr);

}  // namespace qlm
