#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qlm {
class Ui;
struct CommandLine;
}  // namespace qlm

// The one place where the player is told what failed: the headline (what could not be done),
// the reason, and the outcome (what state the files are in). A change of wording is one edit.
namespace qlm::words {

// A failure as the player is told it. The status line ends with failed(reason); the message
// gives the three on lines of their own.
struct Told {
    std::string reason;
    std::string headline;
    std::string outcome;
};

// What completes the status line of the step that failed: "failed: " and the reason.
std::string failed(std::string_view reason);

// The text of the message box: headline, reason and outcome, each on a line of its own.
std::string message(const Told& told);

// What completes the refresh's first line, "writing 'qlm_backup.bak' ... ", when the savegame
// is refused before anything is written: said so that it cannot read as a broken backup.
std::string skipped(std::string_view reason);

// Completes the current status line with failed(reason) and shows the message.
void report(Ui& ui, const Told& told);
// The same for a refusal before the backup: the line is completed with skipped(reason).
void report_refusal(Ui& ui, const Told& told);

// The refusals of a refresh, which change nothing and keep the previous backup. savegame is the
// name of the file picked, backup the backup file.
// Where a failure the system reported is given, the outcome also says what the player can do
// about it, where there is something to do (another program holds the file).
Told cannot_refresh(const std::filesystem::path& savegame, std::string reason);
Told cannot_refresh(const std::filesystem::path& savegame, const Failure& failure);
Told cannot_read(const std::filesystem::path& savegame, const Failure& failure);
Told far_too_large(const std::filesystem::path& savegame, const Failure& failure);
Told holds_no_party(const std::filesystem::path& savegame);
Told is_the_backup(const std::filesystem::path& savegame, const std::filesystem::path& backup);
Told has_other_names(const std::filesystem::path& savegame);
Told backup_protected(const Failure& failure, const std::filesystem::path& backup);
// A folder has the backup's name: found before anything is written, or met by the write.
Told backup_is_a_folder(const std::filesystem::path& backup);

// The writes that failed. in_place: the new content is in place, but may not be on disk yet.
Told backup_not_written(const std::filesystem::path& savegame, const Failure& failure,
                        const std::filesystem::path& backup, bool in_place);
Told savegame_not_written(const std::filesystem::path& savegame, const Failure& failure,
                          bool in_place);

// A savegame too short to hold a party: the reason on the status line, and the message after
// which the program ends.
std::string too_short(const std::filesystem::path& savegame);
std::string too_short_message(const std::filesystem::path& savegame);

// The refusals of a restore, which change nothing; backup is the backup file.
Told cannot_restore(const std::filesystem::path& savegame, std::string reason);
Told no_backup_to_restore(const std::filesystem::path& savegame,
                          const std::filesystem::path& backup);
Told backup_holds_no_party(const std::filesystem::path& savegame,
                           const std::filesystem::path& backup);
Told backup_of_another_savegame(const std::filesystem::path& savegame,
                                const std::filesystem::path& backup);
Told changed_since_the_backup(const std::filesystem::path& savegame);

// The reason of a failure during a restore: another program wrote during the restore, not
// during a refresh.
std::string restore_reason(const Failure& failure);
std::string changed_during_the_restore(const std::filesystem::path& file);

// A restore whose files were swapped or written but perhaps not yet synced to disk.
Told restored_not_synced(const std::filesystem::path& savegame, const Failure& failure);
// A restore by renames that wrote the savegame but could not rename kept, which holds the
// savegame's content before, over the backup; the next restore finishes it.
Told restored_in_part(const std::filesystem::path& savegame, const std::filesystem::path& backup,
                      const std::filesystem::path& kept, const Failure& failure);
// A refused restore that could not remove kept, its copy of the savegame as it still is.
Told restore_copy_left(Told refusal, const std::filesystem::path& kept);
// A failed restore that had removed kept, a copy of the savegame as it is that a restore cut
// off had left: the outcome says so (it held nothing new).
Told copy_removed(Told told, const std::filesystem::path& kept);
// A restore refused because kept, left by a restore that did not end, matches neither file.
Told restore_left_behind(const std::filesystem::path& savegame, const std::filesystem::path& kept);

// A reload that could not read the savegame folder.
Told folder_unreadable(const Failure& failure);

// The line of a refresh or a restore that waits for another one to let a folder go, and what
// completes it: the other let go, the wait was too long (the refusal follows on a line of its
// own), or the player closed the window.
std::string waiting_for_folder(const std::filesystem::path& folder);
inline constexpr std::string_view kWaitTimedOut = "still running after 10 seconds";
inline constexpr std::string_view kWaitGivenUp = "given up";

// A refresh refused before the backup is replaced because a disk has no room for both new
// files: folder is one on that disk, needed and free are in bytes.
Told not_enough_room(const std::filesystem::path& savegame, const std::filesystem::path& folder,
                     std::uint64_t needed, std::uint64_t free);
Told no_room_for_files(const std::filesystem::path& savegame, const std::filesystem::path& folder);

// The first words of a refresh's and of a restore's status line, which "done" or failed()
// completes.
std::string writing_backup(const std::filesystem::path& backup);
// The rest of a refresh that goes well: each step's line, completed by kDone, the last one by
// kFinished.
inline constexpr std::string_view kDone = "done";
std::string opening(const std::filesystem::path& savegame);
std::string modifying(std::string_view character);
inline constexpr std::string_view kClosingFile = "closing file ... ";
inline constexpr std::string_view kFinished = "done.   ready_______________________";
// A press of "Let them rest ..." with no savegame selected.
inline constexpr std::string_view kNothingSelected = "no savegame selected - nothing was changed";
// The status line of a reload that found savegames, and of one that found none.
inline constexpr std::string_view kReadyLine = "ready to go...";
inline constexpr std::string_view kNoSavegameLine =
    "no savegame found in this folder - nothing to refresh";
// The status line of a reload whose folder could not be read.
std::string folder_unreadable_line(std::string_view reason);
// The status line of a press on "Let them rest ..." that brought the window back after the
// folder had changed: it refreshes nothing, and the list is reloaded to show the change.
inline constexpr const char* kFolderChangedLine = "the folder changed: look and press again";
std::string restoring(const std::filesystem::path& savegame, const std::filesystem::path& backup);
// What completes a restore's line where the savegame and the backup hold the same already.
std::string nothing_to_restore(const std::filesystem::path& savegame,
                               const std::filesystem::path& backup);

// The console's refusals before any file is touched, each a whole text for the error stream: a
// name given on the command line that is no savegame's, and a folder that cannot be made
// absolute.
std::string no_savegame_name(const std::filesystem::path& given);
std::string console_failure(const Failure& failure);

// A console command whose savegame folder cannot be opened.
Told folder_not_opened(const Failure& failure);

// A command line refused where no console shows the refusal (a drop onto the program, a
// shortcut): the text of its message box, in a player's words and with no advice to type
// anything. Several folders or files given at once are a drop of several files.
std::string refused_without_console(const CommandLine& command);

// The help where no console shows it (/? from a shortcut or the Run box): shaped for a message
// box, which wraps each paragraph in a proportional font to the screen's width, so it has
// short paragraphs and no columns, and stays short enough to fit a screen at 200 %.
std::string help_without_console();

// Start-up: the program's folder is not known, or holds no savegame.
Told program_folder_unknown(const Failure& failure);
std::string no_savegames_message(const std::filesystem::path& gamepath);
inline constexpr std::string_view kNoSavegamesCaption = "no savegames there ...";

}  // namespace qlm::words
