#include "party/refusal.hpp"

#include <utility>

#include "party/party_block.hpp"
#include "platform/file_system.hpp"

namespace qlm {

std::optional<Refusal> refusal(const platform::FileContent& old, const Place& savegame,
                               const Place& backup_place, bool one_folder,
                               const Selection& selection, FileSystem& files, Trials* tried) {
    const platform::Folder& real_folder = savegame.folder;
    const std::filesystem::path& real_name = savegame.name;
    const platform::Folder& folder = backup_place.folder;
    const std::filesystem::path& backup = backup_place.name;
    const std::filesystem::path& name = selection.selected_name;

    if (!party::holds_party(old.bytes)) {
        return words::holds_no_party(name);
    }
    const auto backup_now = files.identify(folder, backup);
    if (!backup_now && backup_now.error().cause != Cause::not_found) {
        return words::cannot_refresh(name, backup_now.error());
    }
    // A folder of the backup's name is the player's to rename: no backup can be written there.
    if (backup_now && backup_now.value().folder) {
        return words::backup_is_a_folder(backup);
    }
    if (backup_now && platform::same_file(backup_now.value(), old.identity)) {
        return words::is_the_backup(name, backup);
    }
    // A new file takes the place of one name only: the other names would keep the old content.
    if (old.identity.links > 1) {
        return words::has_other_names(name);
    }
    if (auto writable = files.check_writable(real_folder, real_name); !writable) {
        return words::cannot_refresh(name, writable.error());
    }
    // Append-only, immutable, a mount point, an append-only folder: each would fail only at
    // the rename, after the backup was replaced.
    if (auto renamable = files.check_renamable(real_folder, real_name, old); !renamable) {
        return words::cannot_refresh(name, renamable.error());
    }
    // A write-protected backup is the player's wish to keep it: a rename would replace it.
    if (backup_now) {
        if (auto writable = files.check_writable(folder, backup); !writable) {
            return words::backup_protected(writable.error(), backup);
        }
    }
    // The new files must keep the savegame's owner, mode and attributes; tried on empty
    // temporaries before the backup is replaced. Beside the savegame one try tells for both:
    // the backup differs only in its owner's write permission, which the owner of a new file
    // can always give it.
    auto keepable = files.check_replaceable(real_folder, real_name, old, {});
    if (!keepable) {
        return words::cannot_refresh(name, keepable.error());
    }
    if (tried != nullptr) {
        tried->savegame = std::move(keepable.value());
    }
    if (!one_folder) {
        auto backup_keepable = files.check_replaceable(
            folder, backup, old, {.owner_writable = true, .owner_only = true});
        if (!backup_keepable) {
            return words::cannot_refresh(name, backup_keepable.error());
        }
        if (tried != nullptr) {
            tried->backup = std::move(backup_keepable.value());
        }
    }
    // The checks above looked at the name; the file read must still be the one it names, or
    // they judged another (one renamed into its place since).
    const auto savegame_now = files.identify(real_folder, real_name);
    if (!savegame_now && savegame_now.error().cause != Cause::not_found) {
        return words::cannot_refresh(name, savegame_now.error());
    }
    if (!savegame_now || !platform::same_file(savegame_now.value(), old.identity)) {
        return words::cannot_refresh(
            name, Failure{Operation::check_file, Cause::changed_meanwhile, 0, real_name});
    }
    return std::nullopt;
}

}  // namespace qlm
