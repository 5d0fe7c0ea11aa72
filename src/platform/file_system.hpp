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
        const std::filesystem::path& folder, platform::NameFilter wanted = nullptr,
        platform::Leftovers leftovers = platform::Leftovers::keep, bool* has_savegame = nullptr) {
        return platform::list_files(folder, wanted, leftovers, has_savegame);
    }
    virtual Result<platform::PathKind> path_kind(const std::filesystem::path& path) {
        return platform::path_kind(path);
    }
    virtual bool has_savegame(const std::filesystem::path& folder) {
        return platform::has_savegame(folder);
    }
    virtual Result<platform::FileContent> read_file(const std::filesystem::path& file,
                                                    std::uint64_t size_limit) {
        return platform::read_file(file, size_limit);
    }
    virtual Result<platform::FileIdentity> identify(const std::filesystem::path& file) {
        return platform::identify(file);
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
    virtual Status check_replaceable(const std::filesystem::path& target,
                                     const platform::FileContent& model, bool owner_writable) {
        return platform::check_replaceable(target, model, owner_writable);
    }
    virtual platform::Replaced replace_file(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes,
                                            const platform::FileContent& model, bool owner_writable,
                                            bool must_be_unchanged) {
        return platform::replace_file(target, bytes, model, owner_writable, must_be_unchanged);
    }
    virtual platform::Replaced exchange_files(const std::filesystem::path& first,
                                              const platform::FileContent& first_model,
                                              const std::filesystem::path& second,
                                              const platform::FileContent& second_model) {
        return platform::exchange_files(first, first_model, second, second_model);
    }
};

}  // namespace qlm
