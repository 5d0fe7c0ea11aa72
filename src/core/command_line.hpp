#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace qlm {

// Why a command line is refused, as data: the words floor says it (words/command_line.hpp).
struct CommandProblem {
    enum class Kind {
        none,
        unknown_option,          // subject: the option
        savegame_twice,          // --rest or --restore a second time
        needs_savegame,          // subject: --rest or --restore, last on the line
        empty_savegame,          // the savegame after --rest or --restore is ""
        empty_folder,            // the folder is ""
        several_folders,         // subject and other: the first two given
        force_without_restore,   // --force without --restore
        folder_beside_savegame,  // subject: the folder given besides the savegame
    };
    Kind kind = Kind::none;
    std::filesystem::path subject;
    std::filesystem::path other;
};

// What the player asked for on the command line. Only the program's own options are known;
// anything else starting with a dash is refused, so no toolkit option slips in through it.
struct CommandLine {
    // rest and restore work on one savegame without a window, for start scripts.
    enum class Action { run, show_version, show_help, refuse, rest, restore };
    Action action = Action::run;
    std::optional<std::filesystem::path> folder;    // the savegame folder or a savegame, given
    std::optional<std::filesystem::path> savegame;  // the file of --rest or --restore
    bool force = false;      // --restore even where the backup is not of this savegame's refresh
    CommandProblem problem;  // why the command line is refused
    // Every folder or file given, where more than one was: several files dropped at once.
    std::vector<std::filesystem::path> several;
};

// Whether the words Windows programs take as options count: /?, /h and /help show the help and
// any other single /word is an unknown option, never a folder at the drive's root.
#ifdef _WIN32
inline constexpr bool kWindowsOptions = true;
#else
inline constexpr bool kWindowsOptions = false;
#endif

// Reads the arguments after the program's name, left to right: --help (also -h, -? and /?, and
// with windows_options /h and /help) or --version answers at once (what follows is not looked
// at), "--" ends the options, one folder (or savegame) at most. --rest and --restore take the
// next argument as their savegame, whatever it looks like; --force goes with --restore only, and
// neither takes a folder besides the savegame.
CommandLine parse_command_line(const std::vector<std::filesystem::path>& arguments,
                               bool windows_options = kWindowsOptions);

inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
// --restore where the savegame and the backup already hold the same: nothing was taken back.
inline constexpr int kExitNothingToRestore = 3;

}  // namespace qlm
