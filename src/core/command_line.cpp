/*
 * Turns the program's arguments into one CommandLine and answers those that need no window.
 * parse_command_line reads the arguments from left to right and stops at the first help, version
 * or faulty argument, so what stands after it is not examined. Rules that involve two arguments
 * wait until the loop has ended, which leaves their order free. A problem is not printed during
 * parsing but travels in the result as the refuse action, and answer_command_line later writes it
 * out and picks the exit status.
 */
#include "core/command_line.hpp"

#include <ostream>
#include <utility>

#include "core/text.hpp"
#include "core/version.hpp"

namespace qlm {
namespace {

// The statuses promised here are returned by other code, run_console_command among it, so text and
// code must change together. The console companion hands back 4 for an abnormal end: a new status
// must stay clear of that number.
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

constexpr const char* kNoDesktop =
    "quellmoor: the window needs a desktop (X11 or Wayland), and none can be reached here.\n"
    "Without one, 'quellmoor --rest SAVEGAME' refreshes a savegame (as from a start script)\n"
    "and 'quellmoor --restore SAVEGAME' takes that back; 'quellmoor --help' says more.\n";

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O3.
std::string in_quotes(const std::string& text) {
    std::string quoted(1, '\'');
    quoted += text;
    quoted += '\'';
    return quoted;
}

// Starts from a fresh CommandLine, so a savegame, folder or force flag read before the problem is
// dropped. A caller that wants to pass on more than the text must add it to the result.
CommandLine refused(std::string problem) {
    CommandLine command;
    command.action = CommandLine::Action::refuse;
    command.problem = std::move(problem);
    return command;
}

}  // namespace

// A Windows option word: one slash, then a name with no further separator, as /help. A folder
// at the drive's root is given as C:\NAME or \NAME.
bool windows_option(const std::u8string& text) {
    // "/help" passes; "/" alone fails on its size, and "/home/saves" fails on its second slash, so
    // both are left to be read as folders.
    return text.size() > 1 && text[0] == u8'/' &&
           text.find_first_of(u8"/\\", 1) == std::u8string::npos;
}

CommandLine parse_command_line(const std::vector<std::filesystem::path>& arguments,
                               bool windows_options) {
    CommandLine command;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::filesystem::path& argument = arguments[i];
        // Compared as UTF-8 so that the options read the same on every platform.
        const std::u8string text = argument.u8string();
        // Windows programs answer /? with their help; no folder is named so.
        if (!options_ended && (text == u8"/?" || text == u8"-?")) {
            command.action = CommandLine::Action::show_help;
            return command;
        }
        // With windows_options off, a word such as /help falls through and is taken as a folder,
        // since it is an ordinary absolute path there.
        if (!options_ended && windows_options && windows_option(text)) {
            // Windows takes its option words in any case.
            std::u8string word = text;
            for (char8_t& c : word) {
                // Only ASCII capitals change: the bytes of any other character in UTF-8 lie above
                // 'Z' and stay as they are.
                c = c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
            }
            if (word == u8"/h" || word == u8"/help") {
                command.action = CommandLine::Action::show_help;
                return command;
            }
            return refused("unknown option '" + display_name(argument) + "'");
        }
        if (!options_ended && text.starts_with(u8"-")) {
            if (text == u8"--rest" || text == u8"--restore") {
                const std::string option = display_name(argument);
                // The savegame doubles as the mark that --rest or --restore has been seen, so a
                // repeated option is refused as well as a mixed pair.
                if (command.savegame) {
                    return refused("one of --rest and --restore only, and once");
                }
                if (i + 1 == arguments.size()) {
                    return refused(in_quotes(option) + " needs the savegame it works on");
                }
                // Stepping i here consumes the name, so the loop doesn't read it again as a
                // folder. The name is taken whatever it looks like, even with a leading dash.
                command.savegame = arguments[++i];
                if (command.savegame->empty()) {
                    return refused("the savegame's name is empty");
                }
                // Set only after a savegame that isn't empty is stored: run_console_command
                // dereferences it without a check.
                command.action =
                    text == u8"--rest" ? CommandLine::Action::rest : CommandLine::Action::restore;
                continue;
            }
            if (text == u8"--force") {
                command.force = true;
                continue;
            }
            if (text == u8"--help" || text == u8"-h") {
                command.action = CommandLine::Action::show_help;
                return command;
            }
            if (text == u8"--version") {
                command.action = CommandLine::Action::show_version;
                return command;
            }
            if (text == u8"--") {
                options_ended = true;
                continue;
            }
            return refused("unknown option '" + display_name(argument) + "'");
        }
        if (text.empty()) {
            return refused("the folder's name is empty");
        }
        if (command.folder) {
            CommandLine refusal = refused("one folder only, not '" + display_name(*command.folder) +
                                          "' and '" + display_name(argument) + "'");
            // Carries the first folder and everything from the second on, unparsed. For "a b
            // --help" at i = 1 that gives a, b and --help, and the help is not shown.
            refusal.several.push_back(*command.folder);
            for (std::size_t j = i; j < arguments.size(); ++j) {
                refusal.several.push_back(arguments[j]);
            }
            return refusal;
        }
        command.folder = argument;
    }
    // Checked after the loop so that --force may stand before --restore as well as after it.
    if (command.force && command.action != CommandLine::Action::restore) {
        return refused("'--force' goes with '--restore' only");
    }
    if (command.savegame && command.folder) {
        return refused(in_quotes(display_name(*command.folder)) +
                       ": the savegame's own folder is the one worked on, no other");
    }
    return command;
}

// Help and version go to out, a refusal to err. A 0 also comes back for run, rest and restore,
// where nothing was written, so the caller must look at the action to tell an answered command
// from one still to be carried out.
int answer_command_line(const CommandLine& command, std::ostream& out, std::ostream& err) {
    switch (command.action) {
        case CommandLine::Action::show_version:
            out << kProgramName << ' ' << kVersion << '\n';
            return 0;
        case CommandLine::Action::show_help:
            out << kUsage;
            return 0;
        case CommandLine::Action::refuse:
            err << kCommandPrefix << command.problem << "\n" << kTryHelp;
            return kExitUsage;
        case CommandLine::Action::run:
        case CommandLine::Action::rest:
        case CommandLine::Action::restore:
            break;
    }
    return 0;
}

int answer_no_desktop(std::ostream& err) {
    err << kNoDesktop;
    return kExitRefused;
}

}  // namespace qlm
