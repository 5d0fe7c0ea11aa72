#include "party/restore.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "core/ui.hpp"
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

using words::kDone;

// Which way the two files are related, and so what a restore takes back.
enum class Undo { nothing, refresh, restore, forced };

Bytes refreshed(Bytes bytes) {
    party::refresh_party(bytes);
    return bytes;
}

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

// Whether a file already has the mode, owner, group and attributes of another.
bool same_properties(const FileContent& a, const FileContent& b) {
    const platform::Permissions& p = a.permissions;
    const platform::Permissions& q = b.permissions;
    return p.known == q.known && p.mode == q.mode && p.owner == q.owner && p.group == q.group &&
           std::equal(
               a.attributes.begin(), a.attributes.end(), b.attributes.begin(), b.attributes.end(),
               [](const auto& x, const auto& y) { return x.name == y.name && x.value == y.value; });
}

}  // namespace

Restored restore(const platform::Folder& folder, const Selection& selection, FileSystem& files,
                 Ui& ui, bool force) {
    const std::filesystem::path& name = selection.selected_name;
    const std::filesystem::path backup_name(kBackupName);
    ui.status_add(words::restoring(name, backup_name));
    const auto refuse = [&](std::string why) {
        words::report(ui, words::cannot_restore(name, std::move(why)));
    };

    const auto savegame = read_real_file(folder, name, files);
    if (!savegame) {
        refuse(reason(savegame.error().failure));
        return Restored::not_done;
    }
    const bool linked = savegame.value().linked();
    const platform::Folder& real_folder = savegame.value().folder(folder);
    const std::filesystem::path& real_name = savegame.value().name();
    const FileContent& old = savegame.value().content;
    if (old.bytes.size() < party::kMinimumLength) {
        refuse(words::too_short(name));
        return Restored::not_done;
    }

    // A linked backup, too, trades places where it really lies; the link stays a link.
    auto real_backup = read_real_file(folder, backup_name, files);
    if (!real_backup) {
        const ReadFailure& failed = real_backup.error();
        if (failed.step == ReadFailure::Step::read && failed.failure.cause == Cause::not_found) {
            words::report(ui, words::no_backup_to_restore(name, backup_name));
        } else {
            refuse(reason(failed.failure));
        }
        return Restored::not_done;
    }
    const bool backup_linked = real_backup.value().linked();
    const platform::Folder& backup_folder = real_backup.value().folder(folder);
    const std::filesystem::path& backup = real_backup.value().name();
    // Only the content moves on; the backup's folder stays held in real_backup.
    FileContent saved = std::move(real_backup.value().content);
    if (saved.bytes.size() < party::kMinimumLength || !party::holds_party(saved.bytes)) {
        words::report(ui, words::backup_holds_no_party(name, backup_name));
        return Restored::not_done;
    }
    if (const auto refused = refusal(old, {real_folder, real_name}, {backup_folder, backup},
                                     !linked && !backup_linked, selection, files)) {
        refuse(refused->reason);
        return Restored::not_done;
    }

    // The backup does not say which savegame it came from: only a pair that one refresh
    // explains is restored without being told to.
    Undo undo = Undo::forced;
    if (saved.bytes == old.bytes) {
        undo = Undo::nothing;
    } else if (refreshed(saved.bytes) == old.bytes) {
        undo = Undo::refresh;
    } else if (refreshed(old.bytes) == saved.bytes) {
        undo = Undo::restore;
    } else if (!force) {
        words::report(
            ui, saved.bytes.size() != old.bytes.size() || !same_party_names(saved.bytes, old.bytes)
                    ? words::backup_of_another_savegame(name, backup_name)
                    : words::changed_since_the_backup(name));
        return Restored::not_done;
    }
    if (undo == Undo::nothing) {
        // Restored already, or never refreshed since the backup: taking nothing back is no
        // failure, but it is no restore either.
        ui.status_append(words::nothing_to_restore(name, backup_name));
        return Restored::same_already;
    }
    // Leftovers beside a linked savegame, where no scan of the folder looks, go only for a
    // restore that goes ahead.
    if (linked) {
        files.remove_stale_temporaries(real_folder);
    }

    // In a swap each file takes its properties with it. The backup is given the savegame's
    // first (its content stays as it is), so that the savegame keeps its own after the swap.
    FileContent backup_model = saved;
    backup_model.permissions = old.permissions;
    backup_model.attributes = old.attributes;
    // Across two folders a swap would move the savegame's own file, with its mode, to where
    // others may reach it: there the two replaces are taken, the backup its owner's alone.
    const bool across = linked || backup_linked;
    if (!across && (!same_properties(saved, old) || saved.identity.links != 1)) {
        if (auto given = files.replace_file(backup_folder, backup, saved.bytes, backup_model,
                                            {.only_if_unchanged = true});
            !given) {
            refuse(words::restore_reason(given.error().failure));
            return Restored::not_done;
        }
        auto again = files.read_file(backup_folder, backup, party::kMaximumLength);
        if (!again || again.value().bytes != saved.bytes) {
            refuse(again ? words::changed_during_the_restore(backup_name) : reason(again.error()));
            return Restored::not_done;
        }
        saved = std::move(again.value());
        backup_model = saved;
    }

    auto swapped =
        across ? platform::Replaced{platform::ReplaceFailure{
                     Failure{Operation::replace_file, Cause::not_supported, 0, real_name}}}
               : files.exchange_files(real_folder, real_name, old, backup_folder, backup, saved);
    if (swapped) {
        ui.status_append(kDone);
        return Restored::not_done;
    }
    if (swapped.error().new_content_in_place) {
        words::report(ui, words::restored_not_synced(name, swapped.error().failure));
        return Restored::not_done;
    }
    if (swapped.error().failure.cause != Cause::not_supported) {
        refuse(words::restore_reason(swapped.error().failure));
        return Restored::not_done;
    }

    // No swap in one step here: two replaces, so a crash between them leaves both holding the
    // same. The first to be written is the one whose content a refresh makes again.
    const bool savegame_first = undo != Undo::restore;
    const auto write_savegame = [&] {
        return files.replace_file(real_folder, real_name, saved.bytes, old,
                                  {.only_if_unchanged = true});
    };
    // Where the two lie in different folders, the savegame's content in the backup's folder is
    // its owner's alone, as a refresh leaves it.
    const auto write_backup = [&] {
        return files.replace_file(backup_folder, backup, old.bytes, backup_model,
                                  {.owner_writable = true,
                                   .only_if_unchanged = true,
                                   .owner_only = linked || backup_linked});
    };
    auto first = savegame_first ? write_savegame() : write_backup();
    if (!first && !first.error().new_content_in_place) {
        refuse(words::restore_reason(first.error().failure));
        return Restored::not_done;
    }
    auto second = savegame_first ? write_backup() : write_savegame();
    if (!second && !second.error().new_content_in_place) {
        words::report(ui, words::restored_in_part(name, backup_name, second.error().failure,
                                                  savegame_first, undo == Undo::refresh));
        return Restored::not_done;
    }
    if (!first || !second) {
        words::report(ui,
                      words::restored_not_synced(name, (!first ? first : second).error().failure));
        return Restored::not_done;
    }
    ui.status_append(kDone);
    return Restored::done;
}

}  // namespace qlm
