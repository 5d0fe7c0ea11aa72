#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "platform/platform.hpp"

namespace qlm {

// The file-system component: created once at start-up and kept for the run. Every file the
// catalogue and the refresh touch goes through it, so a test can put a failing one in its place.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual Result<std::vector<platform::FileEntry>> list_files(
        const std::filesystem::path& folder, platform::NameFilter wanted = nullptr) {
        return platform::list_files(folder, wanted);
    }
    virtual bool has_savegame(const std::filesystem::path& folder) {
        return platform::has_savegame(folder);
    }
    virtual Result<platform::FileContent> read_file(const std::filesystem::path& file) {
        return platform::read_file(file);
    }
    virtual Status check_writable(const std::filesystem::path& file) {
        return platform::check_writable(file);
    }
    virtual Result<std::filesystem::path> real_file(const std::filesystem::path& file) {
        return platform::real_file(file);
    }
    virtual int remove_stale_temporaries(const std::filesystem::path& folder) {
        return platform::remove_stale_temporaries(folder);
    }
    virtual platform::Replaced replace_file(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes,
                                            const platform::Permissions& permissions,
                                            bool owner_writable) {
        return platform::replace_file(target, bytes, permissions, owner_writable);
    }
};

}  // namespace qlm
