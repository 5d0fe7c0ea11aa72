#include "party/restore.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/backup.hpp"
#include "party/held_folders.hpp"
#include "party/party_block.hpp"
#include "party/real_content.hpp"
#include "party/refusal.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"
#include "words/reason.hpp"

namespace qlm {
namespace {

using platform::Bytes;
using platform::FileContent;
using words::Told;

using words::kDone;

// Which way the two files are related, and so what a restore takes back.
enum class Undo { nothing, refresh, restore, forced };

// How a step of a restore ended: done, or the report that says what state the files are in.
using Ended = std::optional<Told>;

Bytes refreshed(Bytes bytes) {
    party::refresh_party(bytes);
    return bytes;
}

// Compared each at its own length: the party block lies at the file's end, wherever that is.
bool same_party_names(const Bytes& a, const Bytes& b) {
    for (std::size_t k = 0; k < party::kRecordCount; ++k) {
        const auto record = [k](const Bytes& bytes) {
            return std::span(bytes).subspan(party::record_offset(bytes.size(), k),
                                            party::kRecordSize);
        };
        if (party::record_name(record(a)) != party::record_name(record(b))) {
            return false;
        }
    }
    return true;
}

// Whether a file already has the mode, owner, group, attributes and inode flags of another.
bool same_properties(const FileContent& a, const FileContent& b) {
    const platform::Permissions& p = a.permissions;
    const platform::Permissions& q = b.permissions;
    return p.known == q.known && p.mode == q.mode && p.owner == q.owner && p.group == q.group &&
           a.flags == b.flags &&
           std::equal(
               a.attributes.begin(), a.attributes.end(), b.attributes.begin(), b.attributes.end(),
               [](const auto& x, const auto& y) { return x.name == y.name && x.value == y.value; });
}

// The savegame and the backup, each read where it really lies (a link is followed to its
// file, whose folder is held here), and what the restore is asked to do with them.
struct Pair {
    const platform::Folder& named_in;
    const Selection& selection;
    RealContent savegame;
    RealContent backup;

    const std::filesystem::path& name() const { return selection.selected_name; }
    const platform::Folder& save_folder() const { return savegame.folder(named_in); }
    const platform::Folder& backup_folder() const { return backup.folder(named_in); }
    const FileContent& old() const { return savegame.content; }
    const FileContent& saved() const { return backup.content; }
    // Across two folders a swap would move the savegame's own file, with its mode, to where
    // others may reach it: there the files are written anew, the backup its owner's alone.
    bool across() const { return savegame.linked() || backup.linked(); }
    // Where a restore by renames keeps the savegame's content until the backup takes it: a
    // name of its own beside the backup, which no cleanup removes and the messages name.
    std::filesystem::path kept() const {
        std::filesystem::path kept = name().filename();
        kept += ".qlm_old";
        return kept;
    }

    // What the backup's new file is given: the savegame's properties, as a refresh gives them.
    FileContent backup_model() const {
        FileContent model = saved();
        model.permissions = old().permissions;
        model.attributes = old().attributes;
        model.flags = old().flags;
        return model;
    }
    platform::ReplaceMode backup_mode() const {
        return {.owner_writable = true, .owner_only = across()};
    }
};

Result<Pair, Told> read_pair(const platform::Folder& folder, const Selection& selection,
                             FileSystem& files) {
    const std::filesystem::path& name = selection.selected_name;
    const std::filesystem::path backup_name(kBackupName);
    auto savegame = read_real_file(folder, name, files);
    if (!savegame) {
        return words::cannot_restore(name, reason(savegame.error().failure));
    }
    if (savegame.value().content.bytes.size() < party::kMinimumLength) {
        return words::cannot_restore(name, words::too_short(name));
    }
    // A linked backup, too, is restored where it really lies; the link stays a link.
    auto backup = read_real_file(folder, backup_name, files);
    if (!backup) {
        const ReadFailure& failed = backup.error();
        if (failed.step == ReadFailure::Step::read && failed.failure.cause == Cause::not_found) {
            return words::no_backup_to_restore(name, backup_name);
        }
        return words::cannot_restore(name, reason(failed.failure));
    }
    const Bytes& saved = backup.value().content.bytes;
    if (saved.size() < party::kMinimumLength || !party::holds_party(saved)) {
        return words::backup_holds_no_party(name, backup_name);
    }
    return Pair{folder, selection, std::move(savegame).value(), std::move(backup).value()};
}

// Whatever a refresh would refuse in the savegame, and a backup that cannot be replaced.
Ended refused(const Pair& pair, FileSystem& files) {
    if (const auto refused = refusal(pair.old(), {pair.save_folder(), pair.savegame.name()},
                                     {pair.backup_folder(), pair.backup.name()}, !pair.across(),
                                     pair.selection, files)) {
        return words::cannot_restore(pair.name(), refused->reason);
    }
    // The backup is replaced too: append-only, immutable or a mount point, it is the one named.
    if (auto renamable =
            files.check_renamable(pair.backup_folder(), pair.backup.name(), pair.saved());
        !renamable) {
        return words::cannot_restore(pair.name(), reason(renamable.error()));
    }
    return std::nullopt;
}

// The backup does not say which savegame it came from: only a pair that one refresh explains
// is restored without being told to.
Result<Undo, Told> judge(const Pair& pair, bool force) {
    const Bytes& old = pair.old().bytes;
    const Bytes& saved = pair.saved().bytes;
    if (saved == old) {
        return Undo::nothing;
    }
    if (refreshed(saved) == old) {
        return Undo::refresh;
    }
    if (refreshed(old) == saved) {
        return Undo::restore;
    }
    if (force) {
        return Undo::forced;
    }
    // The same party, the game having saved since (the file may have grown), or another one.
    return same_party_names(saved, old)
               ? words::changed_since_the_backup(pair.name())
               : words::backup_of_another_savegame(pair.name(), kBackupName);
}

// What the kept name holds when a restore by renames was cut off: a copy of the savegame
// (cut off before the savegame was written: it goes again), or the savegame's content before
// a restore that wrote the savegame but not the backup (finished now). Anything else is kept,
// and the restore refused with its name. nullopt: nothing was left, go on.
std::optional<Ended> finish_or_take_back(const Pair& pair, FileSystem& files) {
    const std::filesystem::path kept = pair.kept();
    auto left = files.read_file(pair.backup_folder(), kept, party::kMaximumLength);
    if (!left) {
        if (left.error().cause == Cause::not_found) {
            return std::nullopt;
        }
        return Ended{words::cannot_restore(pair.name(), reason(left.error()))};
    }
    if (left.value().bytes == pair.old().bytes) {
        if (auto removed = files.remove_file(pair.backup_folder(), kept); !removed) {
            return Ended{words::cannot_restore(pair.name(), reason(removed.error()))};
        }
        return std::nullopt;
    }
    if (pair.saved().bytes == pair.old().bytes) {
        if (auto moved =
                files.move_over(pair.backup_folder(), kept, pair.backup.name(), pair.saved());
            !moved) {
            return Ended{moved.error().new_content_in_place
                             ? words::restored_not_synced(pair.name(), moved.error().failure)
                             : words::restored_in_part(pair.name(), kBackupName, kept,
                                                       moved.error().failure)};
        }
        return Ended{};
    }
    return Ended{words::restore_left_behind(pair.name(), kept)};
}

// Where no swap exists: renames only, so that each content lies under a name no cleanup
// removes at every moment. The savegame's content first goes to the kept name beside the
// backup (written as a temporary and renamed there), then the backup's content over the
// savegame, then the kept name over the backup.
Ended by_renames(const Pair& pair, FileSystem& files) {
    const std::filesystem::path kept = pair.kept();
    const platform::Folder& backup_folder = pair.backup_folder();
    std::optional<Failure> unsynced;
    if (auto made = files.create_file(backup_folder, kept, pair.old().bytes, pair.backup_model(),
                                      pair.backup_mode());
        !made) {
        if (!made.error().new_content_in_place) {
            return words::cannot_restore(pair.name(), words::restore_reason(made.error().failure));
        }
        unsynced = made.error().failure;
    }
    if (auto written =
            files.replace_file(pair.save_folder(), pair.savegame.name(), pair.saved().bytes,
                               pair.old(), {.only_if_unchanged = true});
        !written) {
        if (!written.error().new_content_in_place) {
            const Told refusal =
                words::cannot_restore(pair.name(), words::restore_reason(written.error().failure));
            // The kept copy is the savegame's own content, which is still in place.
            if (auto removed = files.remove_file(backup_folder, kept); !removed) {
                return words::restore_copy_left(refusal, kept);
            }
            return refusal;
        }
        unsynced = written.error().failure;
    }
    if (auto moved = files.move_over(backup_folder, kept, pair.backup.name(), pair.saved());
        !moved) {
        if (!moved.error().new_content_in_place) {
            return words::restored_in_part(pair.name(), kBackupName, kept, moved.error().failure);
        }
        unsynced = moved.error().failure;
    }
    if (unsynced) {
        return words::restored_not_synced(pair.name(), *unsynced);
    }
    return std::nullopt;
}

// In one step where the system can; the two then keep each its own properties, which go with
// the file: the backup is given the savegame's first (its content stays), so that the
// savegame keeps its own after the swap. Where no swap exists, the renames.
Ended swapped(Pair& pair, FileSystem& files) {
    const platform::Folder& folder = pair.backup_folder();
    const std::filesystem::path& backup = pair.backup.name();
    if (!same_properties(pair.saved(), pair.old()) || pair.saved().identity.links != 1) {
        if (auto given = files.replace_file(folder, backup, pair.saved().bytes, pair.backup_model(),
                                            {.only_if_unchanged = true});
            !given) {
            return words::cannot_restore(pair.name(), words::restore_reason(given.error().failure));
        }
        auto again = files.read_file(folder, backup, party::kMaximumLength);
        if (!again || again.value().bytes != pair.saved().bytes) {
            return words::cannot_restore(
                pair.name(),
                again ? words::changed_during_the_restore(kBackupName) : reason(again.error()));
        }
        pair.backup.content = std::move(again).value();
    }
    auto exchanged = files.exchange_files(pair.save_folder(), pair.savegame.name(), pair.old(),
                                          folder, backup, pair.saved());
    if (exchanged) {
        return std::nullopt;
    }
    if (exchanged.error().new_content_in_place) {
        return words::restored_not_synced(pair.name(), exchanged.error().failure);
    }
    if (exchanged.error().failure.cause == Cause::not_supported) {
        return by_renames(pair, files);
    }
    return words::cannot_restore(pair.name(), words::restore_reason(exchanged.error().failure));
}

Restored end(Ui& ui, const Ended& ended) {
    if (ended) {
        words::report(ui, *ended);
        return Restored::not_done;
    }
    ui.status_append(kDone);
    return Restored::done;
}

// What a restore came to, told once the folders are let go: no message box may hold a lock
// while it waits for the player.
struct Outcome {
    Ended ended;
    bool same_already = false;
};

// The restore itself, with every folder it writes in held.
Outcome restore_held(const platform::Folder& folder, const Selection& selection,
                     const HeldFolders& held, FileSystem& files, bool force) {
    auto pair = read_pair(folder, selection, files);
    if (!pair) {
        return {pair.error()};
    }
    // A link changed since the folders were locked may lead where no lock covers.
    for (const platform::Folder* written :
         {&pair.value().save_folder(), &pair.value().backup_folder()}) {
        if (!held.covers(*written, files)) {
            return {words::cannot_restore(
                selection.selected_name,
                reason(Failure{Operation::resolve_link, Cause::changed_meanwhile, 0,
                               selection.selected_name}))};
        }
    }
    if (auto refusal = refused(pair.value(), files)) {
        return {refusal};
    }
    if (auto left = finish_or_take_back(pair.value(), files)) {
        return {*left};
    }
    const auto undo = judge(pair.value(), force);
    if (!undo) {
        return {undo.error()};
    }
    if (undo.value() == Undo::nothing) {
        return {std::nullopt, true};
    }
    // Leftovers beside a linked savegame, where no scan of the folder looks, go only for a
    // restore that goes ahead.
    if (pair.value().savegame.linked()) {
        files.remove_stale_temporaries(pair.value().save_folder());
    }
    return {pair.value().across() ? by_renames(pair.value(), files) : swapped(pair.value(), files)};
}

}  // namespace

Restored restore(const platform::Folder& folder, const Selection& selection, FileSystem& files,
                 Ui& ui, bool force) {
    // One restore at a time in every folder the restore writes in: a second one would read the
    // pair while the first trades it, and both would say "done" over files that end as they
    // began. That is the folder of the names and, where they are links, the folders the files
    // really lie in.
    auto held = hold_folders(folder, selection.selected_name, files, ui);
    if (!held && held.error().given_up) {
        return Restored::not_done;  // the window is closing: nothing was touched
    }
    ui.status_add(words::restoring(selection.selected_name, kBackupName));
    if (!held) {
        return end(ui,
                   words::cannot_restore(selection.selected_name, reason(held.error().failure)));
    }
    const Outcome outcome = restore_held(folder, selection, held.value(), files, force);
    held.value().let_go();
    if (outcome.same_already) {
        // Restored already, or never refreshed since the backup: taking nothing back is no
        // failure, but it is no restore either.
        ui.status_append(words::nothing_to_restore(selection.selected_name, kBackupName));
        return Restored::same_already;
    }
    return end(ui, outcome.ended);
}

}  // namespace qlm
