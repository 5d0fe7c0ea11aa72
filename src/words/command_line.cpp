/*
 * Puts into words what the program says on the command line before any savegame is touched: the
 * version, the help, a refused command line and the lack of a desktop. The parsed command comes in
 * as a CommandLine, and its action picks the text, the stream and the exit status. A refusal
 * carries a CommandProblem, which is worded separately from the prefix and hint put around it.
 * Nothing is kept between calls, and the streams are the caller's.
 */
#include "words/command_line.hpp"

#include <ostream>

#include "core/command_line.hpp"
#include "core/text.hpp"
#include "core/version.hpp"

namespace qlm::words {
namespace {

// Adjacent literals join into one string, so each needs its own line break, the last one included:
// the help is written with nothing added after it. The exit statuses listed here have to stay in
// step with those the program returns.
constexpr const char* kUsage =
    "Usage: quellmoor [FOLDER | SAVEGAME]\n"
    "       quellmoor --rest SAVEGAME\n"
    "       quellmoor --restore SAVEGAME [--force]\n"
    "Refreshes the party of a Wizardry 7 or Wizardry Gold savegame, after a backup.\n"
    "\n"
    "It works on the savegames in FOLDER. Given a SAVEGAME (a file ending in .SGM or\n"
    ".DBS), on its folder, with that savegame chosen. Without either, on the folder it\n"
    "was started from: the folder of the path or link it was started by, or the current\n"
    "folder when its name alone was typed.\n"
    "\n"
    "  -h, --help, -?, /?  show this help and end (on Windows /h and /help too)\n"
    "      --version       show the version and end\n"
    "      --rest SAVEGAME refresh SAVEGAME (a path, or a name in the current folder)\n"
    "                      as the button does, without a window: the backup\n"
    "                      qlm_backup.bak beside it first, the status lines printed\n"
    "      --restore SAVEGAME\n"
    "                      take the last refresh back: the backup's content into\n"
    "                      SAVEGAME and SAVEGAME's into the backup, so that it can be\n"
    "                      taken back in turn; only where SAVEGAME is still as that\n"
    "                      refresh left it\n"
    "      --force         with --restore: restore even a backup of another savegame\n"
    "                      or from before the game saved again\n"
    "\n"
    "Exit status: 0 when closed or done, 1 after a refusal or failure it has shown (with\n"
    "--rest and --restore: the reason on standard error), 2 for a wrong command line,\n"
    "3 for --restore when SAVEGAME and the backup hold the same already (nothing to\n"
    "restore).\n";

// Names the program itself, so it is written without kCommandPrefix.
constexpr const char* kNoDesktop =
    "quellmoor: the window needs a desktop (X11 or Wayland), and none can be reached here.\n"
    "Without one, 'quellmoor --rest SAVEGAME' refreshes a savegame (as from a start script)\n"
    "and 'quellmoor --restore SAVEGAME' takes that back; 'quellmoor --help' says more.\n";

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O3.
std::string in_quotes(const std::filesystem::path& name) {
    // The parentheses matter: with braces, the 1 would become a character of its own in front of
    // the quote.
    std::string quoted(1, '\'');
    quoted += display_name(name);
    quoted += '\'';
    return quoted;
}

}  // namespace

// Returns the bare reason, without prefix or line break, which answer_command_line adds. What
// subject holds depends on the kind: for needs_savegame it is the option, for several_folders the
// first of two folders.
std::string command_problem(const CommandProblem& problem) {
    using Kind = CommandProblem::Kind;
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // kind left without wording.
    switch (problem.kind) {
        case Kind::none:
            break;
        case Kind::unknown_option:
            return "unknown option " + in_quotes(problem.subject);
        case Kind::savegame_twice:
            return "one of --rest and --restore only, and once";
        case Kind::needs_savegame:
            return in_quotes(problem.subject) + " needs the savegame it works on";
        case Kind::empty_savegame:
            return "the savegame's name is empty";
        case Kind::empty_folder:
            return "the folder's name is empty";
        case Kind::several_folders:
            return "one folder only, not " + in_quotes(problem.subject) + " and " +
                   in_quotes(problem.other);
        case Kind::force_without_restore:
            return "'--force' goes with '--restore' only";
        case Kind::folder_beside_savegame:
            return in_quotes(problem.subject) +
                   ": the savegame's own folder is the one worked on, no other";
    }
    // Kind::none ends here, with an empty text.
    return {};
}

// The 0 for run, rest and restore comes with nothing written and means only that there was nothing
// to answer. It equals the status after the help or version, so a caller has to tell them apart by
// the action.
int answer_command_line(const CommandLine& command, std::ostream& out, std::ostream& err) {
    switch (command.action) {
        case CommandLine::Action::show_version:
            out << kProgramName << ' ' << kVersion << '\n';
            return 0;
        case CommandLine::Action::show_help:
            out << kUsage;
            return 0;
        case CommandLine::Action::refuse:
            // Written to err, so that out holds only text that was asked for.
            err << kCommandPrefix << command_problem(command.problem) << "\n" << kTryHelp;
            return kExitUsage;
        case CommandLine::Action::run:
        case CommandLine::Action::rest:
        case CommandLine::Action::restore:
            break;
    }
    return 0;
}

// Returns the status of a refusal, not that of a wrong command line.
int answer_no_desktop(std::ostream& err) {
    err << kNoDesktop;
    return kExitRefused;
}

}  // namespace qlm::words
