#include "party/restore.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/fill_up.hpp"
#include "party/party_block.hpp"
#include "party/refusal.hpp"
#include "platform/file_system.hpp"
#include "words/reason.hpp"

namespace qlm {
namespace {

using platform::Bytes;
using platform::FileContent;

constexpr std::string_view kDone = "done";
constexpr std::string_view kFailed = "failed: ";
constexpr std::string_view kNothingChanged = "Nothing was changed.";
constexpr std::string_view kForceHint = "Nothing was changed. To restore it anyway, add --force.";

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

// The platform's words speak of a refresh; here another program wrote during a restore.
std::string restore_reason(const Failure& failure) {
    if (failure.cause == Cause::changed_meanwhile) {
        return quoted(failure.file) + " was changed by another program during the restore";
    }
    return reason(failure);
}

}  // namespace

void restore(const platform::Folder& folder, const Selection& selection, FileSystem& files, Ui& ui,
             bool force) {
    const std::string name = display_name(selection.selected_name);
    const std::string file = quoted(selection.selected_name);
    const std::string backup_text = quoted(std::filesystem::path(kBackupName));
    const std::string headline = "The savegame '" + name + "' cannot be restored";
    ui.status_add("restoring " + file + " from " + backup_text + " ... ");
    const auto fail = [&](const std::string& why, const std::string& title,
                          std::string_view outcome) {
        ui.status_append(std::string(kFailed) + why);
        ui.message(title + ":\r" + why + "\r" + std::string(outcome), kProgramName);
    };
    const auto refuse = [&](const std::string& why, std::string_view outcome = kNothingChanged) {
        fail(why, headline, outcome);
    };

    auto real = files.real_file(folder, selection.selected_name);
    if (!real) {
        refuse(reason(real.error()));
        return;
    }
    const bool linked = real.value().linked();
    const platform::Folder& real_folder = linked ? real.value().folder : folder;
    const std::filesystem::path& real_name = real.value().name;
    auto content = files.read_file(real_folder, real_name, party::kMaximumLength);
    if (!content) {
        refuse(reason(content.error()));
        return;
    }
    const FileContent& old = content.value();
    if (old.bytes.size() < party::kMinimumLength) {
        refuse(file + " is too short to be a savegame");
        return;
    }

    // A linked backup, too, trades places where it really lies; the link stays a link.
    auto real_backup = files.real_file(folder, kBackupName);
    if (!real_backup) {
        refuse(reason(real_backup.error()));
        return;
    }
    const bool backup_linked = real_backup.value().linked();
    const platform::Folder& backup_folder = backup_linked ? real_backup.value().folder : folder;
    const std::filesystem::path& backup = real_backup.value().name;
    auto backup_content = files.read_file(backup_folder, backup, party::kMaximumLength);
    if (!backup_content) {
        if (backup_content.error().cause == Cause::not_found) {
            refuse("there is no backup " + backup_text + " to restore from",
                   "A refresh writes it; none has been made in this folder, or the backup was "
                   "removed.\rNothing was changed.");
        } else {
            refuse(reason(backup_content.error()));
        }
        return;
    }
    FileContent saved = std::move(backup_content.value());
    if (saved.bytes.size() < party::kMinimumLength || !party::holds_party(saved.bytes)) {
        refuse(backup_text + " holds no party, it is no backup of a savegame");
        return;
    }
    if (const auto refused = refusal(old, {real_folder, real_name}, {backup_folder, backup},
                                     !linked && !backup_linked, selection, files)) {
        refuse(refused->reason);
        return;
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
        if (saved.bytes.size() != old.bytes.size() || !same_party_names(saved.bytes, old.bytes)) {
            refuse(backup_text + " is the backup of another savegame",
                   "Its party is not the one in '" + name + "'. " + std::string(kForceHint));
        } else {
            refuse(file + " has changed since the backup was made",
                   "The game saved it since the refresh, or the backup is of another savegame "
                   "of this party; a restore would lose what was played since.\r" +
                       std::string(kForceHint));
        }
        return;
    }
    if (undo == Undo::nothing) {
        ui.status_append(kDone);  // both hold the same already
        return;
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
            refuse(restore_reason(given.error().failure));
            return;
        }
        auto again = files.read_file(backup_folder, backup, party::kMaximumLength);
        if (!again || again.value().bytes != saved.bytes) {
            refuse(again ? backup_text + " was changed by another program during the restore"
                         : reason(again.error()));
            return;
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
        return;
    }
    const std::string unsynced =
        "The savegame '" + name + "' was restored but may not be on disk yet";
    constexpr std::string_view kUnsynced =
        "The two files were swapped, but the folder could not be synced to disk.";
    if (swapped.error().new_content_in_place) {
        fail(restore_reason(swapped.error().failure), unsynced, kUnsynced);
        return;
    }
    if (swapped.error().failure.cause != Cause::not_supported) {
        refuse(restore_reason(swapped.error().failure));
        return;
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
        refuse(restore_reason(first.error().failure));
        return;
    }
    auto second = savegame_first ? write_backup() : write_savegame();
    if (!second && !second.error().new_content_in_place) {
        const std::string lost =
            savegame_first
                ? file + " was restored, but " + backup_text +
                      " could not be given its content: both hold the backup's party now." +
                      (undo == Undo::refresh ? " A --rest of '" + name + "' refreshes it again."
                                             : "")
                : backup_text + " holds the content of " + file + ", but " + file +
                      " could not be written: both hold its old party now. A --rest of '" + name +
                      "' gives it the content it was to have.";
        fail(restore_reason(second.error().failure),
             "The savegame '" + name + "' was restored only in part", lost);
        return;
    }
    if (!first || !second) {
        fail(restore_reason((!first ? first : second).error().failure), unsynced, kUnsynced);
        return;
    }
    ui.status_append(kDone);
}

}  // namespace qlm
