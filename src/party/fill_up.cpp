#include "party/fill_up.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ui.hpp"
#include "core/version.hpp"
#include "party/held_folders.hpp"
#include "party/party_block.hpp"
#include "party/real_content.hpp"
#include "party/refusal.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {
namespace {

// How a refresh that did not finish ended, told once the folders are let go: no message box
// may hold a lock while it waits for the player.
struct Ending {
    enum class Kind { refused, failed, too_short } kind;
    words::Told told;
};

void tell(Ui& ui, const Ending& ending, const std::filesystem::path& name) {
    switch (ending.kind) {
        case Ending::Kind::refused:
            words::report_refusal(ui, ending.told);
            return;
        case Ending::Kind::failed:
            words::report(ui, ending.told);
            return;
        case Ending::Kind::too_short:
            ui.status_append(words::skipped(words::too_short(name)));
            ui.message(words::too_short_message(name), kProgramName);
            ui.terminate(1);
            return;
    }
}

Ending refused(words::Told told) {
    return {Ending::Kind::refused, std::move(told)};
}

// Room for both writes, before the backup is replaced: a refreshed savegame that found no room
// after it would cost the previous backup for nothing. Each new file needs its size in whole
// units and one unit more (a folder may grow by one); two on one disk need it twice, since
// the old backup's room may not come free (another name or an open keeps it). A disk that
// cannot tell its room is not refused.
std::optional<words::Told> short_of_room(const platform::Folder& backup_folder,
                                         const platform::Folder& save_folder, std::uint64_t size,
                                         const std::filesystem::path& name, FileSystem& files) {
    const auto backup_at = files.folder_identity(backup_folder);
    const auto save_at = files.folder_identity(save_folder);
    const bool one_disk =
        !backup_at || !save_at || backup_at.value().device == save_at.value().device;
    std::vector<std::pair<const platform::Folder*, std::uint64_t>> disks;
    if (one_disk) {
        disks.emplace_back(&backup_folder, 2);
    } else {
        disks.emplace_back(&backup_folder, 1);
        disks.emplace_back(&save_folder, 1);
    }
    for (const auto& [folder, writes] : disks) {
        const auto room = files.room_in(*folder);
        if (!room) {
            continue;
        }
        const std::uint64_t unit = room.value().unit;
        const std::uint64_t needed = writes * ((size + unit - 1) / unit + 1) * unit;
        if (room.value().free_bytes < needed) {
            return words::not_enough_room(name, folder->path(), needed, room.value().free_bytes);
        }
        if (room.value().free_files < writes) {
            return words::no_room_for_files(name, folder->path());
        }
    }
    return std::nullopt;
}

// The refresh itself, with every folder it writes in held.
std::optional<Ending> refresh(const platform::Folder& folder, const Selection& selection,
                              const std::filesystem::path& name, const HeldFolders& held,
                              FileSystem& files, Ui& ui) {
    // A linked savegame is read and rewritten where it really lies, through its folder held
    // from here on; the link stays a link.
    // The savegame is read once: the checks, the backup and the refresh all work on these bytes.
    const auto savegame = read_real_file(folder, name, files);
    if (!savegame) {
        const Failure& failure = savegame.error().failure;
        return refused(savegame.error().step == ReadFailure::Step::resolve_link
                           ? words::cannot_refresh(name, failure)
                       : failure.cause == Cause::over_size_limit
                           ? words::far_too_large(name, failure)
                           : words::cannot_read(name, failure));
    }
    const bool linked = savegame.value().linked();
    const platform::Folder& real_folder = savegame.value().folder(folder);
    const std::filesystem::path& real_name = savegame.value().name();
    const platform::FileContent& old = savegame.value().content;

    // Refusals come before the backup is touched: a file that is not refreshed must not cost
    // the player the backup of another savegame.
    if (old.bytes.size() < party::kMinimumLength) {
        return Ending{Ending::Kind::too_short, {}};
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
        return refused(a_folder ? words::backup_is_a_folder(kBackupName)
                                : words::cannot_refresh(name, failed));
    }
    platform::RealFile backup =
        resolved ? std::move(resolved).value()
                 : platform::RealFile{platform::Folder{}, std::filesystem::path(kBackupName), {}};
    // Judged a plain file (or nothing) where it lies; let go before it is replaced, which
    // Windows refuses while any handle holds the file.
    backup.file = platform::HeldFile{};
    const platform::Folder& backup_folder = backup.linked() ? backup.folder : folder;
    // A link changed since the folders were locked may lead where no lock covers.
    for (const platform::Folder* written : {&real_folder, &backup_folder}) {
        if (!held.covers(*written, files)) {
            return refused(words::cannot_refresh(
                name, Failure{Operation::resolve_link, Cause::changed_meanwhile, 0, name}));
        }
    }
    const bool across = linked || backup.linked();
    // The temporaries the checks tried are the ones the two writes fill.
    Trials tried;
    if (const auto refusing = refusal(old, {real_folder, real_name}, {backup_folder, backup.name},
                                      !across, selection, files, &tried)) {
        return refused(*refusing);
    }
    if (auto short_of = short_of_room(backup_folder, real_folder, old.bytes.size(), name, files)) {
        return refused(*short_of);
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
        return Ending{Ending::Kind::failed,
                      words::backup_not_written(name, written.error().failure, kBackupName,
                                                written.error().new_content_in_place())};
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
        return Ending{Ending::Kind::failed,
                      words::savegame_not_written(name, written.error().failure,
                                                  written.error().new_content_in_place())};
    }
    ui.status_append(words::kFinished);
    return std::nullopt;
}

}  // namespace

void fill_up(const platform::Folder& folder, const Selection& selection, FileSystem& files,
             Ui& ui) {
    if (selection.empty()) {
        ui.status_add(words::kNothingSelected);
        return;
    }
    // A copy: the window goes on answering while the refresh waits for the folder.
    const std::filesystem::path name = selection.selected_name;

    // One refresh or restore at a time in every folder the refresh writes in: a restore trading
    // the pair meanwhile would make the backup of a savegame half restored. That is the folder
    // of the names and, where they are links, the folders the files really lie in.
    auto held = hold_folders(folder, name, files, ui);
    if (!held && held.error().given_up) {
        return;  // the window is closing: nothing was touched
    }
    ui.status_add(words::writing_backup(kBackupName));
    if (!held) {
        words::report_refusal(ui, words::cannot_refresh(name, held.error().failure));
        return;
    }
    const auto ending = refresh(folder, selection, name, held.value(), files, ui);
    held.value().let_go();
    if (ending) {
        tell(ui, *ending, name);
    }
}

}  // namespace qlm
