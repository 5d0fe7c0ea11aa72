#include "party/restore.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/backup.hpp"
#include "party/held_folders.hpp"
#include "party/kept_copy.hpp"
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
    const FileContent& backup_content() const { return backup.content; }
    // Across two folders a swap would move the savegame's own file, with its mode, to where
    // others may reach it: there the files are written anew, the backup its owner's alone.
    bool across() const { return savegame.linked() || backup.linked(); }

    // What the backup's new file is given: the savegame's properties, as a refresh gives them.
    FileContent backup_model() const {
        FileContent model = backup_content();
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
            files.check_renamable(pair.backup_folder(), pair.backup.name(), pair.backup_content());
        !renamable) {
        return words::cannot_restore(pair.name(), reason(renamable.error()));
    }
    return std::nullopt;
}

// The backup does not say which savegame it came from: only a pair that one refresh explains
// is restored without being told to.
Result<Undo, Told> judge(const Pair& pair, bool force) {
    const Bytes& old = pair.old().bytes;
    const Bytes& saved = pair.backup_content().bytes;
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

// A copy a restore by renames kept beside the backup, proven ours (see kept_copy.hpp).
struct KeptCopy {
    std::filesystem::path name;
    party::KeptTag tag;
    Bytes bytes;
};

// The copies of this savegame that restores by renames left beside the backup: files of the
// kept copy's form, tied to this savegame's name, that are plain files of one name, belong to
// the user running the program and hold what their tag says. Any other file is the player's
// and is not even read further. A copy that cannot be looked at could be ours: the restore
// then stops, as it cannot tell.
Result<std::vector<KeptCopy>, Told> kept_copies(const Pair& pair, FileSystem& files) {
    auto listed = files.list_files(pair.backup_folder(), party::has_kept_form);
    if (!listed) {
        return words::cannot_restore(pair.name(), reason(listed.error()));
    }
    std::vector<KeptCopy> ours;
    const std::uint32_t savegame = party::name_tag(pair.name());
    for (const platform::FileEntry& entry : listed.value().files) {
        const auto tag = party::tag_of(entry.name.native());
        if (!tag || tag->savegame != savegame) {
            continue;
        }
        auto read = files.read_file(pair.backup_folder(), entry.name, party::kMaximumLength);
        if (!read) {
            const Cause cause = read.error().cause;
            // Gone meanwhile, a link, a folder, far too large, or closed to us (another user's
            // in a shared folder, which must not stop our restore): none of ours.
            if (cause == Cause::not_found || cause == Cause::too_many_links ||
                cause == Cause::not_a_file || cause == Cause::over_size_limit ||
                cause == Cause::permission_denied) {
                continue;
            }
            return words::cannot_restore(pair.name(), reason(read.error()));
        }
        const FileContent& copy = read.value();
        if (copy.ours && copy.identity.links == 1 &&
            party::content_tag(copy.bytes) == tag->content) {
            ours.push_back({entry.name, *tag, std::move(read).value().bytes});
        }
    }
    return ours;
}

// What a restore by renames cut off left, from the copies proven its own: a copy of the
// savegame as it is (cut off before the savegame was written: removed, as it holds nothing
// new, and the restore goes again), or the savegame's content from before a restore that
// wrote the savegame but not the backup (finished now, where the backup is still what the
// copy was made beside). Any other copy of ours is kept, and the restore refused with its
// name. nullopt: go on; removed names each copy that went.
std::optional<Ended> finish_or_take_back(const Pair& pair, FileSystem& files,
                                         std::vector<std::filesystem::path>& removed) {
    auto copies = kept_copies(pair, files);
    if (!copies) {
        return Ended{copies.error()};
    }
    std::vector<KeptCopy> left;
    for (KeptCopy& copy : copies.value()) {
        if (copy.bytes != pair.old().bytes) {
            left.push_back(std::move(copy));
            continue;
        }
        if (auto gone = files.remove_file(pair.backup_folder(), copy.name); !gone) {
            return Ended{words::cannot_restore(pair.name(), reason(gone.error()))};
        }
        removed.push_back(copy.name);
    }
    if (left.empty()) {
        return std::nullopt;
    }
    const KeptCopy& kept = left.front();
    if (pair.backup_content().bytes == pair.old().bytes &&
        kept.tag.backup == party::content_tag(pair.backup_content().bytes)) {
        if (auto moved = files.move_over(pair.backup_folder(), kept.name, pair.backup.name(),
                                         pair.backup_content());
            !moved) {
            return Ended{moved.error().new_content_in_place()
                             ? words::restored_not_synced(pair.name(), moved.error().failure)
                             : words::restored_in_part(pair.name(), kBackupName, kept.name,
                                                       moved.error().failure)};
        }
        return Ended{};
    }
    return Ended{words::restore_left_behind(pair.name(), kept.name)};
}

// Where no swap exists: renames only, so that each content lies under a name no cleanup
// removes at every moment. The savegame's content first goes to the kept copy beside the
// backup (written as a temporary and renamed to a name nothing holds yet: a name a file of
// the player's holds is passed over for the next), then the backup's content over the
// savegame, then the kept copy over the backup.
Ended by_renames(const Pair& pair, FileSystem& files) {
    const party::KeptTag tag =
        party::kept_tag(pair.name(), pair.backup_content().bytes, pair.old().bytes);
    const platform::Folder& backup_folder = pair.backup_folder();
    std::filesystem::path kept;
    std::optional<Failure> unsynced;
    for (int attempt = 1;; ++attempt) {
        kept = party::kept_name(pair.name(), tag, attempt);
        auto made = files.create_file(backup_folder, kept, pair.old().bytes, pair.backup_model(),
                                      pair.backup_mode());
        if (made) {
            break;
        }
        if (made.error().new_content_in_place()) {
            unsynced = made.error().failure;
            break;
        }
        if (made.error().failure.cause != Cause::exists || attempt == party::kKeptAttempts) {
            return words::cannot_restore(pair.name(), words::restore_reason(made.error().failure));
        }
    }
    if (auto written = files.replace_file(pair.save_folder(), pair.savegame.name(),
                                          pair.backup_content().bytes, pair.old(),
                                          {.only_if_unchanged = true});
        !written) {
        if (!written.error().new_content_in_place()) {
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
    if (auto moved =
            files.move_over(backup_folder, kept, pair.backup.name(), pair.backup_content());
        !moved) {
        if (!moved.error().new_content_in_place()) {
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
    if (!same_properties(pair.backup_content(), pair.old()) ||
        pair.backup_content().identity.links != 1) {
        if (auto given = files.replace_file(folder, backup, pair.backup_content().bytes,
                                            pair.backup_model(), {.only_if_unchanged = true});
            !given) {
            return words::cannot_restore(pair.name(), words::restore_reason(given.error().failure));
        }
        auto again = files.read_file(folder, backup, party::kMaximumLength);
        if (!again || again.value().bytes != pair.backup_content().bytes) {
            return words::cannot_restore(
                pair.name(),
                again ? words::changed_during_the_restore(kBackupName) : reason(again.error()));
        }
        pair.backup.content = std::move(again).value();
    }
    auto exchanged = files.exchange_files(pair.save_folder(), pair.savegame.name(), pair.old(),
                                          folder, backup, pair.backup_content());
    if (exchanged) {
        return std::nullopt;
    }
    if (exchanged.error().new_content_in_place()) {
        return words::restored_not_synced(pair.name(), exchanged.error().failure);
    }
    if (exchanged.error().failure.cause == Cause::not_supported) {
        return by_renames(pair, files);
    }
    return words::cannot_restore(pair.name(), words::restore_reason(exchanged.error().failure));
}

// removed: the copies of the savegame as it is that the restore took away before it ended,
// which the report of a failure names, as they were a change.
Restored end(Ui& ui, const Ended& ended, const std::vector<std::filesystem::path>& removed = {}) {
    if (ended) {
        words::report(ui, removed.empty() ? *ended : words::copy_removed(*ended, removed.front()));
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
    std::vector<std::filesystem::path> removed = {};  // copies of the savegame as it is, gone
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
    std::vector<std::filesystem::path> removed;
    if (auto left = finish_or_take_back(pair.value(), files, removed)) {
        return {*left, false, removed};
    }
    const auto undo = judge(pair.value(), force);
    if (!undo) {
        return {undo.error(), false, removed};
    }
    if (undo.value() == Undo::nothing) {
        return {std::nullopt, true};
    }
    // Leftovers beside a linked savegame or a linked backup, where no scan of the folder
    // looks, go only for a restore that goes ahead.
    if (pair.value().savegame.linked()) {
        files.remove_stale_temporaries(pair.value().save_folder());
    }
    if (pair.value().backup.linked()) {
        files.remove_stale_temporaries(pair.value().backup_folder());
    }
    return {pair.value().across() ? by_renames(pair.value(), files) : swapped(pair.value(), files),
            false, removed};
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
    return end(ui, outcome.ended, outcome.removed);
}

}  // namespace qlm
