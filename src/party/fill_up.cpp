#include "party/fill_up.hpp"
#include "party/refusal.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/text.hpp"
#include "core/ui.hpp"
#include "core/version.hpp"
#include "party/party_block.hpp"
#include "party/real_content.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {
namespace {

constexpr std::string_view kDone = "done";
constexpr std::string_view kFinished = "done.   ready_______________________";

}  // namespace

std::optional<Refusal> refusal(const platform::FileContent& old, const Place& savegame,
                               const Place& backup_place, bool one_folder,
                               const Selection& selection, FileSystem& files) {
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
    if (auto keepable = files.check_replaceable(real_folder, real_name, old, {}); !keepable) {
        return words::cannot_refresh(name, keepable.error());
    }
    if (!one_folder) {
        if (auto keepable = files.check_replaceable(folder, backup, old,
                                                    {.owner_writable = true, .owner_only = true});
            !keepable) {
            return words::cannot_refresh(name, keepable.error());
        }
    }
    return std::nullopt;
}

void fill_up(const platform::Folder& folder, const Selection& selection, FileSystem& files,
             Ui& ui) {
    if (selection.empty()) {
        ui.status_add("no savegame selected - nothing was changed");
        return;
    }
    const std::filesystem::path& name = selection.selected_name;

    ui.status_add(words::writing_backup(kBackupName));
    // A linked savegame is read and rewritten where it really lies, through its folder held
    // from here on; the link stays a link.
    // The savegame is read once: the checks, the backup and the refresh all work on these bytes.
    const auto savegame = read_real_file(folder, name, files);
    if (!savegame) {
        const Failure& failure = savegame.error().failure;
        words::report_refusal(ui, savegame.error().step == ReadFailure::Step::resolve_link
                                      ? words::cannot_refresh(name, failure)
                                  : failure.cause == Cause::over_size_limit
                                      ? words::far_too_large(name, failure)
                                      : words::cannot_read(name, failure));
        return;
    }
    const bool linked = savegame.value().linked();
    const platform::Folder& real_folder = savegame.value().folder(folder);
    const std::filesystem::path& real_name = savegame.value().name();
    const platform::FileContent& old = savegame.value().content;

    // Refusals come before the backup is touched: a file that is not refreshed must not cost
    // the player the backup of another savegame.
    if (old.bytes.size() < party::kMinimumLength) {
        ui.status_append(words::skipped(words::too_short(name)));
        ui.message(words::too_short_message(name), kProgramName);
        ui.terminate(1);
        return;
    }
    if (const auto refused = refusal(old, {real_folder, real_name}, {folder, kBackupName}, !linked,
                                     selection, files)) {
        words::report_refusal(ui, *refused);
        return;
    }
    // A linked savegame's temporaries lie beside the real file, where no scan of the savegame
    // folder looks: a killed refresh of it left them there. Cleared only for a refresh that
    // goes ahead, so that a refused link costs nothing anywhere.
    if (linked) {
        files.remove_stale_temporaries(real_folder);
    }

    // The backup of a savegame that lies in another folder may be reached by others where the
    // savegame could not: it is its owner's alone.
    if (auto written = files.replace_file(folder, kBackupName, old.bytes, old,
                                          {.owner_writable = true, .owner_only = linked});
        !written) {
        words::report(ui, words::backup_not_written(name, written.error().failure, kBackupName,
                                                    written.error().new_content_in_place));
        return;
    }
    ui.status_append(kDone);

    // Everything about the file was checked before the backup; it is refreshed in memory and
    // written whole at the end.
    ui.status_add("opening '" + display_name(name) + "' ... ");
    ui.status_append(kDone);

    platform::Bytes bytes = old.bytes;
    for (const std::string& character : party::refresh_party(bytes)) {
        ui.status_add("modifying '" + character + "' ... ");
        ui.status_append(kDone);
    }

    // The refreshed bytes reach the disk here, all at once, so a failure leaves the old file.
    ui.status_add("closing file ... ");
    // Only if it is still what was read: a save the game made meanwhile must stay.
    if (auto written =
            files.replace_file(real_folder, real_name, bytes, old, {.only_if_unchanged = true});
        !written) {
        words::report(ui, words::savegame_not_written(name, written.error().failure,
                                                      written.error().new_content_in_place));
        return;
    }
    ui.status_append(kFinished);
}

}  // namespace qlm
