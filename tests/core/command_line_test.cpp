/*
 * Checks how a list of arguments becomes an action with its folder or savegame, or a refusal, and
 * how that result becomes text and an exit status. parse_command_line reads the arguments, without
 * the program's own name, into a CommandLine. Its problem then goes to words::command_problem for
 * the English sentence, or the whole result goes to words::answer_command_line, which writes to
 * the streams it is given. Most tests walk a table of cases and name the failing row's arguments.
 * They share no state, so rows and tests can be added in any order.
 */
#include "core/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/version.hpp"
#include "words/command_line.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

// The arguments are read from left to right, so their order can decide the result: "--version"
// before two folders shows the version, but after "a" and "b" it no longer rescues the line from
// being refused.
TEST(CommandLine, ReadsOurOptionsAndOneFolderAndRefusesTheRest) {
    struct Case {
        std::vector<fs::path> arguments;
        Action action;
        std::optional<fs::path> folder;
        // The finished sentence, not the parser's own value. Empty for a line that is accepted, so
        // command_problem must also cope with a result that has nothing wrong.
        std::string problem;
    };
    const Case cases[] = {
        {{}, Action::run, std::nullopt, ""},
        {{"WIZGOLD"}, Action::run, fs::path("WIZGOLD"), ""},
        {{"/home/p/dosbox/WIZ GOLD/"}, Action::run, fs::path("/home/p/dosbox/WIZ GOLD/"), ""},
        {{"--version"}, Action::show_version, std::nullopt, ""},
        {{"--help"}, Action::show_help, std::nullopt, ""},
        {{"-h"}, Action::show_help, std::nullopt, ""},
        {{"/?"}, Action::show_help, std::nullopt, ""},  // as Windows programs answer it
        {{"WIZGOLD/GAME1.SGM"}, Action::run, fs::path("WIZGOLD/GAME1.SGM"), ""},
        // An answer ends the reading: what follows it is not looked at.
        {{"--version", "a", "b", "-x"}, Action::show_version, std::nullopt, ""},
        {{"a", "--help"}, Action::show_help, std::nullopt, ""},
        // After "--" a name starting with a dash is a folder.
        {{"--", "-reverse"}, Action::run, fs::path("-reverse"), ""},
        {{"--", "--version"}, Action::run, fs::path("--version"), ""},
        {{"--", "/?"}, Action::run, fs::path("/?"), ""},
        {{"--"}, Action::run, std::nullopt, ""},
        // Qt's own options are refused like any other unknown option.
        {{"-reverse"}, Action::refuse, std::nullopt, "unknown option '-reverse'"},
        {{"-style", "fusion"}, Action::refuse, std::nullopt, "unknown option '-style'"},
        {{"--platform", "offscreen"}, Action::refuse, std::nullopt, "unknown option '--platform'"},
        {{"-"}, Action::refuse, std::nullopt, "unknown option '-'"},
        {{"--versions"}, Action::refuse, std::nullopt, "unknown option '--versions'"},
        {{"-help"}, Action::refuse, std::nullopt, "unknown option '-help'"},
        {{"a", "-v"}, Action::refuse, std::nullopt, "unknown option '-v'"},
        {{"a", "b"}, Action::refuse, std::nullopt, "one folder only, not 'a' and 'b'"},
        {{"a", "--", "b"}, Action::refuse, std::nullopt, "one folder only, not 'a' and 'b'"},
        {{"a", "b", "--version"}, Action::refuse, std::nullopt, "one folder only, not 'a' and 'b'"},
        {{""}, Action::refuse, std::nullopt, "the folder's name is empty"},
    };
    for (const Case& c : cases) {
        // The brackets keep apart what would look alike in a failure message: no arguments give an
        // empty text, one empty argument gives "[]", and a name with a space stays one piece.
        std::string shown;
        for (const fs::path& a : c.arguments) {
            // Appended piecewise: GCC 12 warns falsely (-Wrestrict) on "[" + std::string at -O3.
            shown += '[';
            shown += a.string();
            shown += ']';
        }
        // Without a second argument the platform's default applies, so a row here has to hold
        // whether or not a single /word counts as an option. "/home/p/dosbox/WIZ GOLD/" does,
        // because it has further separators.
        const CommandLine command = parse_command_line(c.arguments);
        EXPECT_EQ(command.action, c.action) << shown;
        EXPECT_EQ(words::command_problem(command.problem), c.problem) << shown;
        // For the other actions the folder column is only a filler. In the row "a", "--help" a
        // folder was read before the answer, and whether it is kept is left open.
        if (c.action == Action::run) {
            EXPECT_EQ(command.folder, c.folder) << shown;
        }
    }
}

// --rest and --restore take the next argument as their savegame, whatever it looks like.
// On Windows a single /word is an option, as Windows programs take them, and never a folder at
// the drive's root; elsewhere it is an absolute path.
TEST(CommandLine, WindowsOptionWordsShowTheHelpOrAreUnknown) {
    // There is no folder column, since a folder is expected exactly when the action is run.
    struct Case {
        fs::path argument;
        Action on_windows;
        std::string problem;  // on Windows
    };
    // The help words match in either case, but "/version" is not another spelling of "--version".
    // A backslash counts as a second separator too, which makes "/WIZGOLD\GAME1.SGM" a path, and a
    // lone "/" has no word after it to be an option.
    const Case cases[] = {
        {"/?", Action::show_help, ""},
        {"-?", Action::show_help, ""},
        {"/h", Action::show_help, ""},
        {"/help", Action::show_help, ""},
        {"/HELP", Action::show_help, ""},
        {"/H", Action::show_help, ""},
        {"/x", Action::refuse, "unknown option '/x'"},
        {"/version", Action::refuse, "unknown option '/version'"},
        {"/WIZGOLD", Action::refuse, "unknown option '/WIZGOLD'"},
        // Paths with a second separator, or none at all at the start, stay folders.
        {"/games/WIZGOLD", Action::run, ""},
        {"/WIZGOLD\\GAME1.SGM", Action::run, ""},
        {"//server/share", Action::run, ""},
        {"\\help", Action::run, ""},
        {"C:/help", Action::run, ""},
        {"/", Action::run, ""},
    };
    for (const Case& c : cases) {
        // The flag picks the rules by hand, so both sets are tested on whichever system runs this.
        const CommandLine windows = parse_command_line({c.argument}, true);
        EXPECT_EQ(windows.action, c.on_windows) << c.argument;
        EXPECT_EQ(words::command_problem(windows.problem), c.problem) << c.argument;
        // Checked in both directions: "//server/share" must arrive as a folder, and a refused "/x"
        // must not be left behind as one.
        EXPECT_EQ(windows.folder.has_value(), c.on_windows == Action::run) << c.argument;
        const CommandLine elsewhere = parse_command_line({c.argument}, false);
        // These two are help under both sets of rules. The rest, such as "/h" or "/x", are plain
        // paths elsewhere and run.
        const bool help_everywhere = c.argument == "/?" || c.argument == "-?";
        EXPECT_EQ(elsewhere.action, help_everywhere ? Action::show_help : Action::run)
            << c.argument;
    }
    // After "--" even a Windows option word is a folder.
    const CommandLine ended = parse_command_line({"--", "/help"}, true);
    EXPECT_EQ(ended.action, Action::run);
    EXPECT_EQ(ended.folder, fs::path("/help"));
}

// Several files dropped at once: every one of them is kept for the message.
TEST(CommandLine, SeveralFoldersAreAllKeptForTheRefusal) {
    const CommandLine two = parse_command_line({"C:\\W\\A.SGM", "C:\\W\\B.SGM"});
    EXPECT_EQ(two.action, Action::refuse);
    EXPECT_EQ(two.several, (std::vector<fs::path>{"C:\\W\\A.SGM", "C:\\W\\B.SGM"}));
    // Reading must not stop at the second folder, or "c" and "d" would be lost.
    const CommandLine four = parse_command_line({"a", "b", "c", "d"});
    EXPECT_EQ(four.several, (std::vector<fs::path>{"a", "b", "c", "d"}));
    // A refusal for another reason leaves the list empty even though a folder came first, so a
    // filled list means too many folders and nothing else.
    EXPECT_TRUE(parse_command_line({"a", "-x"}).several.empty());
    EXPECT_TRUE(parse_command_line({"a"}).several.empty());
}

// "--force" may stand before or after "--restore", so whether it fits can be judged only once the
// other arguments are known. "--help" or an unknown option after a complete "--rest A.SGM" still
// decides the result.
TEST(CommandLine, ReadsRestAndRestoreWithTheirSavegame) {
    struct Case {
        std::vector<fs::path> arguments;
        Action action;
        std::optional<fs::path> savegame;
        // Compared only for rest and restore. In a refused row, even one that contains "--force",
        // the value is a filler.
        bool force;
        std::string problem;
    };
    const Case cases[] = {
        {{"--rest", "GAME1.SGM"}, Action::rest, fs::path("GAME1.SGM"), false, ""},
        {{"--restore", "/g/GAME1.SGM"}, Action::restore, fs::path("/g/GAME1.SGM"), false, ""},
        {{"--restore", "GAME1.SGM", "--force"}, Action::restore, fs::path("GAME1.SGM"), true, ""},
        {{"--force", "--restore", "GAME1.SGM"}, Action::restore, fs::path("GAME1.SGM"), true, ""},
        {{"--rest", "-odd.sgm"}, Action::rest, fs::path("-odd.sgm"), false, ""},
        {{"--rest", "GAME1.SGM", "--help"}, Action::show_help, std::nullopt, false, ""},
        {{"--rest"},
         Action::refuse,
         std::nullopt,
         false,
         "'--rest' needs the savegame it works on"},
        {{"--restore"},
         Action::refuse,
         std::nullopt,
         false,
         "'--restore' needs the savegame it works on"},
        {{"--rest", ""}, Action::refuse, std::nullopt, false, "the savegame's name is empty"},
        {{"--rest", "A.SGM", "--restore", "A.SGM"},
         Action::refuse,
         std::nullopt,
         false,
         "one of --rest and --restore only, and once"},
        {{"--rest", "A.SGM", "--rest", "B.SGM"},
         Action::refuse,
         std::nullopt,
         false,
         "one of --rest and --restore only, and once"},
        {{"--rest", "A.SGM", "--force"},
         Action::refuse,
         std::nullopt,
         false,
         "'--force' goes with '--restore' only"},
        {{"--force"}, Action::refuse, std::nullopt, false, "'--force' goes with '--restore' only"},
        {{"WIZGOLD", "--rest", "A.SGM"},
         Action::refuse,
         std::nullopt,
         false,
         "'WIZGOLD': the savegame's own folder is the one worked on, no other"},
        {{"--rest", "A.SGM", "-x"}, Action::refuse, std::nullopt, false, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const fs::path& a : c.arguments) {
            shown += '[';
            shown += a.string();
            shown += ']';
        }
        const CommandLine command = parse_command_line(c.arguments);
        EXPECT_EQ(command.action, c.action) << shown;
        EXPECT_EQ(words::command_problem(command.problem), c.problem) << shown;
        if (c.action == Action::rest || c.action == Action::restore) {
            EXPECT_EQ(command.savegame, c.savegame) << shown;
            EXPECT_EQ(command.force, c.force) << shown;
            // The savegame's path must not turn up as the folder as well; the two fields exclude
            // each other here.
            EXPECT_EQ(command.folder, std::nullopt) << shown;
        }
    }
}

#ifndef _WIN32
TEST(CommandLine, NamesThatAreNoUtf8ShowReadablyInTheProblem) {
    // The byte FF occurs nowhere in valid UTF-8, and a path on these systems keeps its bytes as
    // given, so it reaches the parser unchanged.
    const CommandLine command = parse_command_line({fs::path("-\xff")});
    EXPECT_EQ(command.action, Action::refuse);
    // EF BF BD is U+FFFD, the replacement character: one bad byte becomes one of them, and the
    // message itself is valid UTF-8.
    EXPECT_EQ(words::command_problem(command.problem), "unknown option '-\xEF\xBF\xBD'");
}
#endif

TEST(CommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
    struct Case {
        std::vector<fs::path> arguments;
        // 0 for an answer the user asked for, 2 for a refusal, so that scripts can tell them
        // apart.
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "Quellmoor " + std::string(kVersion) + "\n", ""},
        {{"-x"}, 2, "", "quellmoor: unknown option '-x'\nTry 'quellmoor --help' for more.\n"},
        {{"a", "b"},
         2,
         "",
         "quellmoor: one folder only, not 'a' and 'b'\nTry 'quellmoor --help' for more.\n"},
    };
    for (const Case& c : cases) {
        // New streams for each row, so that no text carries over. Both are compared in full: an
        // answer must leave err empty, and a refusal must leave out empty.
        std::ostringstream out;
        std::ostringstream err;
        // The failure message names the first argument through front(), so a row in this table
        // needs at least one.
        EXPECT_EQ(words::answer_command_line(parse_command_line(c.arguments), out, err), c.status)
            << c.arguments.front();
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(words::answer_command_line(parse_command_line({"--help"}), out, err), 0);
    // Only the first line and the option names are fixed, which leaves the rest of the help text
    // free to be reworded.
    EXPECT_TRUE(out.str().starts_with("Usage: quellmoor [FOLDER | SAVEGAME]\n")) << out.str();
    // "--rest SAVEGAME" is not found inside "--restore SAVEGAME", so each of the two needs its own
    // entry in the help.
    for (const char* option : {"--version", "--rest SAVEGAME", "--restore SAVEGAME", "--force"}) {
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    }
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace qlm
