#include "party/fill_up.hpp"
#include "party/refusal.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/party_block.hpp"
#include "platform/file_system.hpp"
#include "words/reason.hpp"

namespace qlm {
namespace {

constexpr std::string_view kDone = "done";
constexpr std::string_view kFinished = "done.   ready_______________________";
constexpr std::string_view kFailed = "failed: ";
constexpr std::string_view kNothingChanged =
    "Nothing was changed. The previous backup is as it was.";

// Completes the current line with the reason and tells the player what failed and what state
// the files are in.
void report_failure(Ui& ui, const std::string& reason, const std::string& headline,
                    std::string_view outcome) {
    ui.status_append(std::string(kFailed) + reason);
    ui.message(headline + ":\r" + reason + "\r" + std::string(outcome), kProgramName);
}

// The same for a failure the system reported: the player is also told what to do about it
// where there is something to do (another program holds the file).
void report_failure(Ui& ui, const Failure& failure, const std::string& headline,
                    std::string_view outcome) {
    const std::string what_to_do = remedy(failure);
    report_failure(
        ui, reason(failure), headline,
        what_to_do.empty() ? std::string(outcome) : what_to_do + "\r" + std::string(outcome));
}

}  // namespace

std::optional<Refusal> refusal(const platform::FileContent& old, const Place& savegame,
                               const Place& backup_place, bool one_folder,
                               const Selection& selection, FileSystem& files) {
    const platform::Folder& real_folder = savegame.folder;
    const std::filesystem::path& real_name = savegame.name;
    const platform::Folder& folder = backup_place.folder;
    const std::filesystem::path& backup = backup_place.name;
    const std::string name = display_name(selection.selected_name);
    const std::string file = quoted(selection.selected_name);
    const std::string savegame_text = "The savegame '" + name + "'";
    const std::string cannot = savegame_text + " cannot be refreshed";
    const std::string nothing(kNothingChanged);

    if (!party::holds_party(old.bytes)) {
        // Said so that it fits both things met here: one of the game's own data files, and a
        // savegame of another game (the series' previous one has a different layout).
        return Refusal{file + " holds no party of Wizardry 7 or Wizardry Gold",
                       "The file '" + name + "' cannot be refreshed",
                       "It may be one of the game's own data files (they end in .DBS too), or a "
                       "savegame of another game.\r" +
                           nothing};
    }
    const auto backup_now = files.identify(folder, backup);
    // Told what to do where the failure says so: another program holds the file.
    const auto refused = [&](const Failure& failure, std::string headline) {
        const std::string what_to_do = remedy(failure);
        return Refusal{reason(failure), std::move(headline),
                       what_to_do.empty() ? nothing : what_to_do + "\r" + nothing};
    };
    if (!backup_now && backup_now.error().cause != Cause::not_found) {
        return refused(backup_now.error(), cannot);
    }
    if (backup_now && platform::same_file(backup_now.value(), old.identity)) {
        return Refusal{file + " is the backup itself", cannot,
                       "It is a link to '" + std::string(kBackupName) +
                           "': the backup would overwrite itself.\r" + nothing};
    }
    // A new file takes the place of one name only: the other names would keep the old content.
    if (old.identity.links > 1) {
        return Refusal{file + " has other names (hard links)", cannot,
                       "A refresh would give only this name the new content. Copy the savegame "
                       "to a file of its own to refresh it.\r" +
                           nothing};
    }
    if (auto writable = files.check_writable(real_folder, real_name); !writable) {
        return refused(writable.error(), cannot);
    }
    // Append-only, immutable, a mount point, an append-only folder: each would fail only at
    // the rename, after the backup was replaced.
    if (auto renamable = files.check_renamable(real_folder, real_name, old); !renamable) {
        return refused(renamable.error(), cannot);
    }
    // A write-protected backup is the player's wish to keep it: a rename would replace it.
    if (backup_now) {
        if (auto writable = files.check_writable(folder, backup); !writable) {
            const std::string headline =
                "The backup '" + std::string(kBackupName) + "' cannot be replaced";
            if (writable.error().cause != Cause::read_only_file) {
                return refused(writable.error(), headline);
            }
            return Refusal{reason(writable.error()), headline,
                           "It is write-protected, and a refresh would replace it.\r" + nothing};
        }
    }
    // The new files must keep the savegame's owner, mode and attributes; tried on empty
    // temporaries before the backup is replaced. Beside the savegame one try tells for both:
    // the backup differs only in its owner's write permission, which the owner of a new file
    // can always give it.
    if (auto keepable = files.check_replaceable(real_folder, real_name, old, {}); !keepable) {
        return refused(keepable.error(), cannot);
    }
    if (!one_folder) {
        if (auto keepable = files.check_replaceable(folder, backup, old,
                                                    {.owner_writable = true, .owner_only = true});
            !keepable) {
            return refused(keepable.error(), cannot);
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
    const std::string name = display_name(selection.selected_name);
    const std::string savegame_text = "The savegame '" + name + "'";

    ui.status_add("writing '" + std::string(kBackupName) + "' ... ");
    // A linked savegame is read and rewritten where it really lies, through its folder held
    // from here on; the link stays a link.
    auto real = files.real_file(folder, selection.selected_name);
    if (!real) {
        report_failure(ui, real.error(), savegame_text + " cannot be refreshed", kNothingChanged);
        return;
    }
    const bool linked = real.value().linked();
    const platform::Folder& real_folder = linked ? real.value().folder : folder;
    const std::filesystem::path& real_name = real.value().name;
    // The savegame is read once: the checks, the backup and the refresh all work on these bytes.
    auto content = files.read_file(real_folder, real_name, party::kMaximumLength);
    if (!content) {
        if (content.error().cause == Cause::over_size_limit) {
            report_failure(ui, reason(content.error()),
                           "The file '" + name + "' cannot be refreshed",
                           "Savegames are about 17 KB; files over 16 MiB are not read.\r" +
                               std::string(kNothingChanged));
        } else {
            report_failure(ui, content.error(), savegame_text + " could not be read",
                           kNothingChanged);
        }
        return;
    }
    const platform::FileContent& old = content.value();

    // Refusals come before the backup is touched: a file that is not refreshed must not cost
    // the player the backup of another savegame.
    if (old.bytes.size() < party::kMinimumLength) {
        ui.status_append(std::string(kFailed) + quoted(selection.selected_name) +
                         " is too short to be a savegame");
        ui.message(
            "the file '" + name + "' is too short for being a savegame - terminating program ...",
            kProgramName);
        ui.terminate(1);
        return;
    }
    if (const auto refused = refusal(old, {real_folder, real_name}, {folder, kBackupName}, !linked,
                                     selection, files)) {
        report_failure(ui, refused->reason, refused->headline, refused->outcome);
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
        report_failure(ui, written.error().failure,
                       "The backup '" + std::string(kBackupName) + "' could not be written",
                       savegame_text + " was not changed. " +
                           (written.error().new_content_in_place
                                ? "The new backup is in place but may not be on disk yet."
                                : "The previous backup is as it was."));
        return;
    }
    ui.status_append(kDone);

    // Everything about the file was checked before the backup; it is refreshed in memory and
    // written whole at the end.
    ui.status_add("opening '" + name + "' ... ");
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
        const Failure& failure = written.error().failure;
        report_failure(ui, failure, savegame_text + " could not be written",
                       failure.cause == Cause::changed_meanwhile
                           ? "It was left as the other program wrote it; the backup holds its "
                             "content from before. Refresh it again to refresh the new content."
                       : written.error().new_content_in_place
                           ? "It was refreshed, but the folder could not be synced to disk."
                           : "It was not changed; the backup holds its content.");
        return;
    }
    ui.status_append(kFinished);
}

}  // namespace qlm
