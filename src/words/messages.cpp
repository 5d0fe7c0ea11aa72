/*
 * Turns failures, file names and counts into finished English text, either one string for a status
 * line or the console, or a Told whose three parts are shown apart. Where a Failure is given,
 * reason() supplies its wording and remedy() the advice, and the functions here add which step
 * failed and what state it left the files in. Several builders start from cannot_refresh() or
 * cannot_restore() and then replace or extend the outcome. Only report() and report_refusal() show
 * anything, by handing the texts to the Ui; the rest return a value and keep no state. Lines
 * within a Told are separated by "\r", those of the console texts by "\n".
 */
#include "words/messages.hpp"

#include "core/command_line.hpp"
#include "core/text.hpp"
#include "core/ui.hpp"
#include "core/version.hpp"
#include "words/command_line.hpp"
#include "words/reason.hpp"

namespace qlm::words {
namespace {

// copy_removed() searches an outcome for the opening words "Nothing was changed". If they are
// reworded here and not there, it no longer finds them, and the outcome goes on claiming that
// nothing was changed.
constexpr std::string_view kNothingChanged =
    "Nothing was changed. The previous backup is as it was.";
// Only the refusals that --force can override end with this: a backup of another savegame, and a
// savegame changed since its backup. The other refusals of a restore do not offer it.
constexpr std::string_view kForceHint = "Nothing was changed. To restore it anyway, add --force.";

// Texts are built by appending: GCC 12 warns falsely (-Wrestrict) on "..." + std::string at -O2.
std::string join(std::initializer_list<std::string_view> parts) {
    // The parts are views, often of temporaries such as the result of quoted(). These live until
    // the calling expression ends, and the text returned owns its characters, so nothing is left
    // pointing at them.
    std::string text;
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

// The outcome, after what the player can do about the failure where there is something to do.
std::string with_remedy(const Failure& failure, std::string_view outcome) {
    // remedy() returns an empty string for a cause without advice. The outcome then stands alone,
    // with no empty line before it.
    const std::string what_to_do = remedy(failure);
    return what_to_do.empty() ? std::string(outcome) : join({what_to_do, "\r", outcome});
}

// Begins with a capital, so it fits only where a sentence starts: a headline, or the outcome of
// backup_not_written().
std::string the_savegame(const std::filesystem::path& savegame) {
    return join({"The savegame ", quoted(savegame)});
}

}  // namespace

std::string failed(std::string_view reason) {
    return join({"failed: ", reason});
}

std::string message(const Told& told) {
    std::string text = join({told.headline, ":\r", told.reason});
    // An empty outcome, as program_folder_unknown() leaves it, adds no third line and no trailing
    // "\r".
    if (!told.outcome.empty()) {
        text += join({"\r", told.outcome});
    }
    return text;
}

std::string skipped(std::string_view reason) {
    return join({"skipped, nothing was changed: ", reason});
}

void report(Ui& ui, const Told& told) {
    // The status line gets the reason alone; the headline and the state of the files appear only
    // in the message box.
    ui.status_append(failed(told.reason));
    ui.message(message(told), kProgramName);
}

void report_refusal(Ui& ui, const Told& told) {
    // The message box shows the same text as in report(); only the words that complete the status
    // line differ.
    ui.status_append(skipped(told.reason));
    ui.message(message(told), kProgramName);
}

Told cannot_refresh(const std::filesystem::path& savegame, std::string reason) {
    // A Told is filled in the order reason, headline, outcome. All three are strings, so two of
    // them swapped would still compile and only read wrongly.
    return {std::move(reason), join({the_savegame(savegame), " cannot be refreshed"}),
            std::string(kNothingChanged)};
}

Told cannot_refresh(const std::filesystem::path& savegame, const Failure& failure) {
    // reason(failure) is the function here, as this overload has no parameter of that name. In the
    // overload above, the parameter hides the function.
    Told told = cannot_refresh(savegame, reason(failure));
    // with_remedy() reads the old outcome through a view and returns a new string, which is
    // complete before the assignment replaces the old one.
    told.outcome = with_remedy(failure, told.outcome);
    return told;
}

Told cannot_read(const std::filesystem::path& savegame, const Failure& failure) {
    // With GAME1.SGM held by another program, message() gives four lines: "The savegame
    // 'GAME1.SGM' could not be read:", "'GAME1.SGM' is in use by another program", the advice to
    // close that program, and kNothingChanged.
    return {reason(failure), join({the_savegame(savegame), " could not be read"}),
            with_remedy(failure, kNothingChanged)};
}

Told far_too_large(const std::filesystem::path& savegame, const Failure& failure) {
    // The headline says "The file", not "The savegame", because something of this size is hardly
    // one. The sizes are plain words, not computed from a limit, so a changed limit needs this
    // text changed too.
    return {
        reason(failure), join({"The file ", quoted(savegame), " cannot be refreshed"}),
        join({"Savegames are about 17 KB; files over 16 MiB are not read.\r", kNothingChanged})};
}

// Said so that it fits both things met here: one of the game's own data files, and a savegame
// of another game (the series' previous one has a different layout).
Told holds_no_party(const std::filesystem::path& savegame) {
    return {join({quoted(savegame), " holds no party of Wizardry 7 or Wizardry Gold"}),
            join({"The file ", quoted(savegame), " cannot be refreshed"}),
            join({"It may be one of the game's own data files (they end in .DBS too), or a "
                  "savegame of another game.\r",
                  kNothingChanged})};
}

Told is_the_backup(const std::filesystem::path& savegame, const std::filesystem::path& backup) {
    Told told = cannot_refresh(savegame, join({quoted(savegame), " is the backup itself"}));
    // This replaces the outcome that cannot_refresh() filled in, so kNothingChanged must be added
    // again or the player would not learn what state the files are in.
    told.outcome = join({"It is a link to ", quoted(backup),
                         ": the backup would overwrite itself.\r", kNothingChanged});
    return told;
}

// A new file takes the place of one name only: the other names would keep the old content.
Told has_other_names(const std::filesystem::path& savegame) {
    Told told = cannot_refresh(savegame, join({quoted(savegame), " has other names (hard links)"}));
    told.outcome =
        join({"A refresh would give only this name the new content. Copy the savegame "
              "to a file of its own to refresh it.\r",
              kNothingChanged});
    return told;
}

Told backup_protected(const Failure& failure, const std::filesystem::path& backup) {
    // For a read-only backup the explanation and the remedy share one line. remedy() has advice
    // for that cause on every platform, so no test for an empty text is needed. Other causes take
    // the usual form, with the remedy on a line of its own.
    return {reason(failure), join({"The backup ", quoted(backup), " cannot be replaced"}),
            failure.cause == Cause::read_only_file
                ? join({"It is write-protected, and a refresh would replace it. ", remedy(failure),
                        "\r", kNothingChanged})
                : with_remedy(failure, kNothingChanged)};
}

Told backup_is_a_folder(const std::filesystem::path& backup) {
    // The outcome ends with a plain "Nothing was changed." and not with kNothingChanged: a folder
    // has the backup's name, so there is no previous backup to speak of.
    return {join({quoted(backup), " is a folder, not a backup"}),
            join({"The backup ", quoted(backup), " cannot be written"}),
            join({"A folder has the backup's name, and the backup cannot take its place. Rename "
                  "that folder (or move it out of the savegame folder), then try again.\r"
                  "Nothing was changed."})};
}

Told backup_not_written(const std::filesystem::path& savegame, const Failure& failure,
                        const std::filesystem::path& backup, bool in_place) {
    // A folder made under the backup's name since the check: no previous backup to keep.
    if (failure.cause == Cause::is_directory && !in_place) {
        // Only for a backup that is not in place: once the new backup has taken its name, it would
        // be false to say that a folder stands in its way.
        return backup_is_a_folder(backup);
    }
    // The backup is written before the savegame, so the savegame is unchanged in both cases. Only
    // the sentence about the backup depends on in_place.
    return {reason(failure), join({"The backup ", quoted(backup), " could not be written"}),
            with_remedy(failure,
                        join({the_savegame(savegame), " was not changed. ",
                              in_place ? "The new backup is in place but may not be on disk yet."
                                       : "The previous backup is as it was."}))};
}

Told savegame_not_written(const std::filesystem::path& savegame, const Failure& failure,
                          bool in_place) {
    // The backup has been replaced by the time the savegame is written, so kNothingChanged would
    // be false here. A change by another program is tested first and decides the text whatever
    // in_place says, because the file then holds that program's content.
    return {reason(failure), join({the_savegame(savegame), " could not be written"}),
            with_remedy(failure,
                        failure.cause == Cause::changed_meanwhile
                            ? "It was left as the other program wrote it; the backup holds its "
                              "content from before. Refresh it again to refresh the new content."
                        : in_place ? "It was refreshed, but the folder could not be synced to disk."
                                   : "It was not changed; the backup holds its content.")};
}

std::string waiting_for_folder(const std::filesystem::path& folder) {
    return join(
        {"waiting for another restore or refresh of the folder ", quoted(folder), " to end ... "});
}

namespace {

std::string kilobytes(std::uint64_t bytes) {
    // Rounds up, so a few bytes never read as 0 KB: 1 and 1024 bytes give "1 KB", 1025 gives "2
    // KB", and only 0 gives "0 KB".
    return std::to_string((bytes + 1023) / 1024) + " KB";
}

// Explains why a disk with room for one file may still be refused. Shared by the two refusals
// below, for too few bytes and for too many files.
constexpr std::string_view kMakeRoom =
    "The backup and the refreshed savegame are both given room before the backup is replaced. "
    "Make room on that disk and refresh again.";

}  // namespace

Told not_enough_room(const std::filesystem::path& savegame, const std::filesystem::path& folder,
                     std::uint64_t needed, std::uint64_t free) {
    // With 40000 bytes needed and 5000 free, the reason ends in "40 KB needed, 5 KB free".
    Told told = cannot_refresh(
        savegame, join({"not enough room on the disk of the folder ", quoted(folder), ": ",
                        kilobytes(needed), " needed, ", kilobytes(free), " free"}));
    told.outcome = join({kMakeRoom, "\r", kNothingChanged});
    return told;
}

Told no_room_for_files(const std::filesystem::path& savegame, const std::filesystem::path& folder) {
    // Here the disk is out of file entries, not of bytes, so the reason gives no sizes; they could
    // show plenty of room and contradict the refusal.
    Told told = cannot_refresh(
        savegame, join({"the disk of the folder ", quoted(folder), " can hold no more files"}));
    told.outcome = join({kMakeRoom, "\r", kNothingChanged});
    return told;
}

std::string too_short(const std::filesystem::path& savegame) {
    return join({quoted(savegame), " is too short to be a savegame"});
}

std::string too_short_message(const std::filesystem::path& savegame) {
    return join({"the file ", quoted(savegame),
                 " is too short for being a savegame - terminating program ..."});
}

Told cannot_restore(const std::filesystem::path& savegame, std::string reason) {
    // kNothingChanged is not used, as its sentence about the previous backup belongs to a refresh,
    // which writes a new one. The words must still begin like it for copy_removed() to find them.
    return {std::move(reason), join({the_savegame(savegame), " cannot be restored"}),
            "Nothing was changed."};
}

Told no_backup_to_restore(const std::filesystem::path& savegame,
                          const std::filesystem::path& backup) {
    Told told =
        cannot_restore(savegame, join({"there is no backup ", quoted(backup), " to restore from"}));
    // The explanation goes in front of the outcome that cannot_restore() set. join() finishes the
    // new text before the assignment, so reading told.outcome within it is fine.
    told.outcome =
        join({"A refresh writes it; none has been made in this folder, or the backup "
              "was removed.\r",
              told.outcome});
    return told;
}

Told backup_holds_no_party(const std::filesystem::path& savegame,
                           const std::filesystem::path& backup) {
    return cannot_restore(savegame,
                          join({quoted(backup), " holds no party, it is no backup of a savegame"}));
}

Told backup_of_another_savegame(const std::filesystem::path& savegame,
                                const std::filesystem::path& backup) {
    Told told =
        cannot_restore(savegame, join({quoted(backup), " is the backup of another savegame"}));
    // Replaces the plain outcome, since kForceHint brings its own "Nothing was changed."; keeping
    // both would say it twice.
    told.outcome = join({"Its party is not the one in ", quoted(savegame), ". ", kForceHint});
    return told;
}

Told changed_since_the_backup(const std::filesystem::path& savegame) {
    Told told = cannot_restore(savegame,
                               join({quoted(savegame), " has changed since the backup was made"}));
    told.outcome =
        join({"The game saved it since the refresh, or the backup is of another "
              "savegame of this party; a restore would lose what was played since.\r",
              kForceHint});
    return told;
}

std::string changed_during_the_restore(const std::filesystem::path& file) {
    return join({quoted(file), " was changed by another program during the restore"});
}

std::string restore_reason(const Failure& failure) {
    // reason() words changed_meanwhile as a change "during the refresh", which would be wrong in a
    // restore. Every other cause reads the same for both.
    return failure.cause == Cause::changed_meanwhile ? changed_during_the_restore(failure.file)
                                                     : reason(failure);
}

Told restored_not_synced(const std::filesystem::path& savegame, const Failure& failure) {
    // The swap has happened by now, so this outcome must not say that nothing was changed.
    // copy_removed() therefore adds its sentence at the end of it.
    return {restore_reason(failure),
            join({the_savegame(savegame), " was restored but may not be on disk yet"}),
            "The two files were swapped, but the folder could not be synced to disk."};
}

Told restored_in_part(const std::filesystem::path& savegame, const std::filesystem::path& backup,
                      const std::filesystem::path& kept, const Failure& failure) {
    // The savegame's earlier content is in kept and not yet in the backup, so the text names kept:
    // a player who deleted it as a leftover would lose that content.
    return {restore_reason(failure), join({the_savegame(savegame), " was restored only in part"}),
            join({quoted(savegame), " holds the backup's content now; its content before is in ",
                  quoted(kept), ", not yet in ", quoted(backup), ". The next --restore of ",
                  quoted(savegame), " puts it there."})};
}

Told restore_copy_left(Told refusal, const std::filesystem::path& kept) {
    // Only the outcome grows; reason and headline stay those of the refusal. The sentence is
    // joined with a space and no test, so the refusal must come with an outcome.
    refusal.outcome = join({refusal.outcome, " ", quoted(kept),
                            " is a copy of the savegame as it is; the next --restore removes it."});
    return refusal;
}

Told copy_removed(Told told, const std::filesystem::path& kept) {
    // Without a full stop, so that whatever follows these words in an outcome stays in place after
    // the replacement, be it ". The previous backup ..." or the colon in restore_left_behind().
    constexpr std::string_view kNothing = "Nothing was changed";
    const std::string removed =
        join({quoted(kept),
              ", a copy of the savegame as it is that a restore cut off had left, was removed: it "
              "held nothing new."});
    // Once a file has been removed, "Nothing was changed" is no longer true. "Nothing was changed.
    // To restore it anyway, add --force." becomes the sentence about the removed copy, then
    // "Nothing else was changed. To restore it anyway, add --force."
    if (const auto at = told.outcome.find(kNothing); at != std::string::npos) {
        told.outcome.replace(at, kNothing.size(), join({removed, " Nothing else was changed"}));
    } else {
        // An outcome without those words makes no claim to correct, so the sentence is added after
        // it, with a space only if there is something before it.
        told.outcome = join({told.outcome, told.outcome.empty() ? "" : " ", removed});
    }
    return told;
}

Told restore_left_behind(const std::filesystem::path& savegame, const std::filesystem::path& kept) {
    // Unlike the copy in restore_copy_left(), which the next restore removes, this file holds
    // content that neither the savegame nor the backup has, so the player is asked to decide about
    // it.
    return {
        join({quoted(kept), " is left from a restore of ", quoted(savegame), " that did not end"}),
        join({the_savegame(savegame), " cannot be restored"}),
        join({"It holds the content ", quoted(savegame),
              " had before that restore, and the files have changed since. Nothing was "
              "changed: copy it to a name of your own or remove it, then restore again."})};
}

Told folder_unreadable(const Failure& failure) {
    // Names a button of the window, so it suits only a reload there; folder_not_opened() says the
    // same for the console without it.
    return {reason(failure), "The savegame folder could not be read",
            "Nothing was changed. Press \"reload list\" to try again."};
}

std::string writing_backup(const std::filesystem::path& backup) {
    return join({"writing ", quoted(backup), " ... "});
}

std::string opening(const std::filesystem::path& savegame) {
    return join({"opening ", quoted(savegame), " ... "});
}

std::string modifying(std::string_view character) {
    return join({"modifying '", character, "' ... "});
}

std::string restoring(const std::filesystem::path& savegame, const std::filesystem::path& backup) {
    return join({"restoring ", quoted(savegame), " from ", quoted(backup), " ... "});
}

std::string folder_unreadable_line(std::string_view reason) {
    return join({"reading the savegame folder ... ", failed(reason)});
}

std::string nothing_to_restore(const std::filesystem::path& savegame,
                               const std::filesystem::path& backup) {
    return join({"nothing to restore: ", quoted(savegame), " and ", quoted(backup),
                 " hold the same content already"});
}

std::string no_savegame_name(const std::filesystem::path& given) {
    // Shows the whole path as given, where quoted() would show its last part only. The six
    // spellings are also written out in savegame_name_refusal(), so a change to the accepted names
    // must reach both texts.
    return join({kCommandPrefix, "'", display_name(given),
                 "' is no savegame: its name must end in sgm, SGM, Sgm, dbs, DBS or Dbs\n",
                 kTryHelp});
}

std::string console_failure(const Failure& failure) {
    return join({kCommandPrefix, reason(failure), "\n"});
}

Told folder_not_opened(const Failure& failure) {
    return {reason(failure), "The savegame folder could not be read", "Nothing was changed."};
}

std::string help_without_console() {
    // The program's name comes from kProgramName at the start, but the commands and the name of
    // the README are typed out, so a renamed program needs them edited by hand.
    return join({kProgramName,
                 " refreshes the party of a Wizardry 7 or Wizardry Gold savegame, after copying "
                 "the savegame to qlm_backup.bak in the same folder.\n\n"
                 "Start it in the savegame folder, or drop that folder, or one savegame in it, "
                 "onto it. Pick a savegame and press \"Let them rest ...\".\n\n"
                 "In a command prompt in the savegame folder:\n"
                 "quellmoor --rest GAME1.SGM refreshes GAME1.SGM without a window.\n"
                 "quellmoor --restore GAME1.SGM takes that refresh back.\n"
                 "quellmoor --help shows the whole help there.\n\n"
                 "quellmoor-README.txt, beside the program, says more."});
}

std::string refused_without_console(const CommandLine& command) {
    // No list of several files means that some other part of the command line was refused, and
    // command_problem() says which.
    if (command.several.empty()) {
        return join({kProgramName, " was started with something it does not take: ",
                     command_problem(command.problem),
                     ".\n\nStart it in the savegame folder, or drop that folder, or one "
                     "savegame in it, onto it."});
    }
    // The names alone: dropped together, they share a folder.
    constexpr std::size_t kShown = 3;
    // Two names read "'A' and 'B'", three "'A', 'B' and 'C'", and five "'A', 'B', 'C' and 2 more".
    const std::size_t n = command.several.size();
    std::string names;
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        // True for the last name that is shown, which is either the last one given or the third.
        const bool last = i + 1 == n || i + 1 == kShown;
        // The " and " goes before the last name only if all names are shown. With more than three,
        // a comma stands there, as the count added after the loop brings the " and ".
        names += i == 0 ? "" : last && n <= kShown ? " and " : ", ";
        names += quoted(command.several[i]);
    }
    if (n > kShown) {
        names += join({" and ", std::to_string(n - kShown), " more"});
    }
    constexpr std::string_view kWhatToDo =
        ".\n\nDrop one savegame, or the folder that holds the savegames, onto it. Nothing was "
        "changed.";
    return join({kProgramName, " works on one savegame at a time, and ", std::to_string(n),
                 " were dropped onto it: ", names, kWhatToDo});
}

Told program_folder_unknown(const Failure& failure) {
    // The empty outcome makes message() leave out its third line: at start-up no file has been
    // touched, so there is no state to report.
    return {
        reason(failure), join({kProgramName, " cannot tell which folder it was started from"}), {}};
}

std::string no_savegames_message(const std::filesystem::path& gamepath) {
    // shown_path() cuts a very long path in the middle, so the advice below it is not pushed out
    // of view.
    return join({"No savegames were found in ", shown_path(gamepath),
                 "\rBe sure you start this program from within the savegame-folder"
                 "\r(which is usually: C:\\WIZGOLD)"});
}

}  // namespace qlm::words
