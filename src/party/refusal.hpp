#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/selection.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;

// Why a savegame must not be refreshed, as a failure report gives it.
struct Refusal {
    std::string reason;
    std::string headline;
    std::string outcome;
};

// Everything that can be known before writing, so that a refused file changes nothing and the
// previous backup stays. old is the savegame as read, real the file behind its name. A restore
// asks the same of the file it writes: whatever a refresh would refuse, it refuses too.
std::optional<Refusal> refusal(const platform::FileContent& old, const std::filesystem::path& real,
                               const std::filesystem::path& backup, const Selection& selection,
                               FileSystem& fs);

}  // namespace qlm
