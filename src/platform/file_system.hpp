/*
 * Passes each file operation on to the platform function of the same name and returns what that
 * gives. The class keeps no state: the caller holds the folders and whatever a check has learned,
 * so the order of calls is the caller's to keep. A restore first reads and checks both files, then
 * writes by an exchange, or by creating a copy, replacing and moving over. Callers choose their
 * way by the cause in a failure, so an override has to report the same causes for the same events.
 */
#pragma once

#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace qlm {

// The file-system component: created once at start-up and kept for the run. Every file the
// catalogue and the refresh touch goes through it, named within a folder held open, so a test
// can put a failing one in its place.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The savegame folder, opened to be held for the run (see platform::open_folder).
    virtual Result<platform::Folder> open_folder(const std::filesystem::path& path) {
        return platform::open_folder(path);
    }
    virtual Result<std::filesystem::path> absolute_folder(const std::filesystem::path& folder) {
        return platform::absolute_folder(folder);
    }
    // Default arguments are taken from the type the call is made through, not from the override
    // that runs: an override with other defaults would not see them used through a FileSystem&.
    virtual Result<platform::Listing> list_files(
        const platform::Folder& folder, platform::NameFilter wanted = nullptr,
        platform::Leftovers leftovers = platform::Leftovers::keep) {
        return platform::list_files(folder, wanted, leftovers);
    }
    virtual Result<platform::PathKind> path_kind(const std::filesystem::path& path) {
        return platform::path_kind(path);
    }
    // Looking for kept copies, a restore skips a file that fails with not_found, too_many_links,
    // not_a_file, over_size_limit or permission_denied; any other cause stops it.
    virtual Result<platform::FileContent> read_file(const platform::Folder& folder,
                                                    const std::filesystem::path& name,
                                                    std::uint64_t size_limit) {
        return platform::read_file(folder, name, size_limit);
    }
    // A missing file has to come back as not_found: refusal() takes that as "no backup yet" and
    // goes on, while any other cause refuses the savegame.
    virtual Result<platform::FileIdentity> identify(const platform::Folder& folder,
                                                    const std::filesystem::path& name) {
        return platform::identify(folder, name);
    }
    virtual Status check_writable(const platform::Folder& folder,
                                  const std::filesystem::path& name) {
        return platform::check_writable(folder, name);
    }
    virtual Result<platform::RealFile> real_file(const platform::Folder& folder,
                                                 const std::filesystem::path& name) {
        return platform::real_file(folder, name);
    }
    // Both folders are needed: real.folder is where the file lies only when a link was followed,
    // otherwise it lies in named_in.
    virtual Result<platform::FileContent> read_held_file(const platform::Folder& named_in,
                                                         const platform::RealFile& real,
                                                         std::uint64_t size_limit) {
        return platform::read_held_file(named_in, real, size_limit);
    }
    virtual Status check_renamable(const platform::Folder& folder,
                                   const std::filesystem::path& name,
                                   const platform::FileContent& content) {
        return platform::check_renamable(folder, name, content);
    }
    // Gives a plain int, not a Status, so no cause of failure reaches the caller; a restore
    // ignores the number.
    virtual int remove_stale_temporaries(const platform::Folder& folder) {
        return platform::remove_stale_temporaries(folder);
    }
    // The Trial handed back can be given to replace_file for the same file; a caller that only
    // wants the answer, as a restore does, lets it go.
    virtual Result<platform::Trial> check_replaceable(const platform::Folder& folder,
                                                      const std::filesystem::path& name,
                                                      const platform::FileContent& model,
                                                      platform::ReplaceMode mode) {
        return platform::check_replaceable(folder, name, model, mode);
    }
    virtual platform::Replaced replace_file(const platform::Folder& folder,
                                            const std::filesystem::path& name,
                                            std::span<const std::uint8_t> bytes,
                                            const platform::FileContent& model,
                                            platform::ReplaceMode mode,
                                            platform::Trial trial = {}) {
        // The trial came by value and is moved on, so it is spent after this call, whether or not
        // the replacing succeeds.
        return platform::replace_file(folder, name, bytes, model, mode, std::move(trial));
    }
    // A name already taken has to fail with exists: by_renames() then tries its next name, up to
    // kKeptAttempts, while any other cause ends the restore unless the new content is already in
    // place.
    virtual platform::Replaced create_file(const platform::Folder& folder,
                                           const std::filesystem::path& name,
                                           std::span<const std::uint8_t> bytes,
                                           const platform::FileContent& model,
                                           platform::ReplaceMode mode) {
        return platform::create_file(folder, name, bytes, model, mode);
    }
    // to_model describes the file now at to, the one about to be replaced, not the one being
    // moved.
    virtual platform::Replaced move_over(const platform::Folder& folder,
                                         const std::filesystem::path& from,
                                         const std::filesystem::path& to,
                                         const platform::FileContent& to_model) {
        return platform::move_over(folder, from, to, to_model);
    }
    virtual Status remove_file(const platform::Folder& folder, const std::filesystem::path& name) {
        return platform::remove_file(folder, name);
    }
    virtual Result<platform::FolderLock> lock_folder(const platform::Folder& folder, int wait_ms) {
        return platform::lock_folder(folder, wait_ms);
    }
    virtual Result<platform::FileIdentity> folder_identity(const platform::Folder& folder) {
        return platform::folder_identity(folder);
    }
    virtual Result<platform::Room> room_in(const platform::Folder& folder) {
        return platform::room_in(folder);
    }
    // Each model is the content last read under the name beside it, before the trade. A failure
    // with not_supported sends a restore on to by_renames(), which starts from the old pair, so it
    // must mean that neither file has moved.
    virtual platform::Replaced exchange_files(const platform::Folder& first_folder,
                                              const std::filesystem::path& first,
                                              const platform::FileContent& first_model,
                                              const platform::Folder& second_folder,
                                              const std::filesystem::path& second,
                                              const platform::FileContent& second_model) {
        return platform::exchange_files(first_folder, first, first_model, second_folder, second,
                                        second_model);
    }
};

}  // namespace qlm
