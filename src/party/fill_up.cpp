#include "party/fill_up.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/ui.hpp"
#include "core/version.hpp"
#include "party/party_block.hpp"
#include "party/real_content.hpp"
#include "party/refusal.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {

void fill_up(const platform::Folder& folder, const Selection& selection, FileSystem& files,
             Ui& ui) {
    if (selection.empty()) {
        ui.status_add(words::kNothingSelected);
        return;
    }
    const std::filesystem::path& name = selection.selected_name;

    ui.status_add(words::writing_backup(kBackupName));
    // One refresh or restore of the folder at a time: a restore trading the pair meanwhile
    // would make the backup of a savegame half restored.
    const auto lock = files.lock_folder(folder, kFolderLockWaitMs);
    if (!lock) {
        words::report_refusal(ui, words::cannot_refresh(name, lock.error()));
        return;
    }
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
    // A linked backup is written where it really lies, as a restore reads it there; a link
    // that names nothing is no backup, and a file takes its place.
    auto resolved = files.real_file(folder, kBackupName);
    if (!resolved && resolved.error().cause != Cause::not_found) {
        // A folder under the backup's own name (not one a link leads to) is the player's to
        // rename: said so, not just refused.
        const Failure& failed = resolved.error();
        const auto named = files.identify(folder, kBackupName);
        const bool a_folder = failed.cause == Cause::not_a_file &&
                              failed.file == std::filesystem::path(kBackupName) && named &&
                              named.value().folder;
        words::report_refusal(ui, a_folder ? words::backup_is_a_folder(kBackupName)
                                           : words::cannot_refresh(name, failed));
        return;
    }
    platform::RealFile backup =
        resolved ? std::move(resolved).value()
                 : platform::RealFile{platform::Folder{}, std::filesystem::path(kBackupName), {}};
    // Judged a plain file (or nothing) where it lies; let go before it is replaced, which
    // Windows refuses while any handle holds the file.
    backup.file = platform::HeldFile{};
    const platform::Folder& backup_folder = backup.linked() ? backup.folder : folder;
    const bool across = linked || backup.linked();
    // The temporaries the checks tried are the ones the two writes fill.
    Trials tried;
    if (const auto refused = refusal(old, {real_folder, real_name}, {backup_folder, backup.name},
                                     !across, selection, files, &tried)) {
        words::report_refusal(ui, *refused);
        return;
    }
    // A linked savegame's temporaries lie beside the real file, and a linked backup's beside
    // its own, where no scan of the savegame folder looks: a killed refresh left them there.
    // Cleared only for a refresh that goes ahead, so that a refused link costs nothing anywhere.
    if (linked) {
        files.remove_stale_temporaries(real_folder);
    }
    if (backup.linked()) {
        files.remove_stale_temporaries(backup_folder);
    }

    // The backup of a savegame that lies in another folder (or one written through a link) may
    // be reached by others where the savegame could not: it is its owner's alone.
    if (auto written = files.replace_file(backup_folder, backup.name, old.bytes, old,
                                          {.owner_writable = true, .owner_only = across},
                                          std::move(tried.backup));
        !written) {
        words::report(ui, words::backup_not_written(name, written.error().failure, kBackupName,
                                                    written.error().new_content_in_place()));
        return;
    }
    ui.status_append(words::kDone);

    // Everything about the file was checked before the backup; it is refreshed in memory and
    // written whole at the end.
    ui.status_add(words::opening(name));
    ui.status_append(words::kDone);

    platform::Bytes bytes = old.bytes;
    for (const std::string& character : party::refresh_party(bytes)) {
        ui.status_add(words::modifying(character));
        ui.status_append(words::kDone);
    }

    // The refreshed bytes reach the disk here, all at once, so a failure leaves the old file.
    ui.status_add(words::kClosingFile);
    // Only if it is still what was read: a save the game made meanwhile must stay.
    if (auto written = files.replace_file(real_folder, real_name, bytes, old,
                                          {.only_if_unchanged = true}, std::move(tried.savegame));
        !written) {
        words::report(ui, words::savegame_not_written(name, written.error().failure,
                                                      written.error().new_content_in_place()));
        return;
    }
    ui.status_append(words::kFinished);
}

}  // namespace qlm
