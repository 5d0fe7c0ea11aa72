#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/result.hpp"
#include "words/messages.hpp"
#include "words/reason.hpp"
#include "words/windows_errors.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;

TEST(WindowsErrors, TheTableHoldsWindowsOwnWords) {
    EXPECT_EQ(words::windows_error_text(2), "The system cannot find the file specified.");
    EXPECT_EQ(words::windows_error_text(5), "Access is denied.");
    EXPECT_EQ(words::windows_error_text(32),
              "The process cannot access the file because it is being used by another process.");
    EXPECT_EQ(words::windows_error_text(112), "There is not enough space on the disk.");
    EXPECT_EQ(words::windows_error_text(206), "The filename or extension is too long.");
    EXPECT_EQ(words::windows_error_text(234), "More data is available.");
    EXPECT_EQ(words::windows_error_text(0), "");
    EXPECT_EQ(words::windows_error_text(4242), "");
    // Every cause a system can report has a Windows error with words of its own.
    for (const Cause cause :
         {Cause::not_found, Cause::permission_denied, Cause::not_permitted,
          Cause::read_only_file_system, Cause::no_space, Cause::is_directory, Cause::not_directory,
          Cause::busy, Cause::exists, Cause::too_large, Cause::io_error, Cause::name_too_long,
          Cause::too_many_links, Cause::not_supported, Cause::out_of_memory}) {
        EXPECT_NE(words::windows_error_text(words::windows_error_of(cause)), "")
            << static_cast<int>(cause);
    }
}

// The reason a status line gives, as the system the program runs on words it.
TEST(Reason, IsWordedAsTheSystemWordsIt) {
    struct Case {
        Failure failure;
        std::string on_windows;
        std::string elsewhere;
    };
    const Case cases[] = {
        {{Operation::read_file, Cause::not_found, 2, "GAME1.SGM"},
         "cannot read 'GAME1.SGM': The system cannot find the file specified.",
         "cannot read 'GAME1.SGM': No such file or directory"},
        {{Operation::create_temporary, Cause::permission_denied, 5, "WIZGOLD"},
         "cannot create a file in the folder: Access is denied.",
         "cannot create a file in the folder: Permission denied"},
        // A cause reported without a code: its nearest Windows error.
        {{Operation::write_file, Cause::no_space, 0, "qlm_backup.bak"},
         "cannot write 'qlm_backup.bak': There is not enough space on the disk.",
         "cannot write 'qlm_backup.bak': No space left on device"},
        // "Access is denied." where the system knows better: a folder in the file's place.
        {{Operation::replace_file, Cause::is_directory, 5, "qlm_backup.bak"},
         "cannot replace 'qlm_backup.bak': An operation is not supported on a directory.",
         "cannot replace 'qlm_backup.bak': Is a directory"},
        // A code the table lacks: the system's own text, taken when it happened.
        {{Operation::check_file, Cause::other, 1005, "GAME1.SGM",
          "The volume does not contain a recognized file system."},
         "cannot open 'GAME1.SGM': The volume does not contain a recognized file system.",
         "cannot open 'GAME1.SGM': error 1005"},
        // Memory refused: said as such, not as a number or as a fault of the file.
        {{Operation::read_file, Cause::out_of_memory, 12, "GAME1.SGM"},
         "cannot read 'GAME1.SGM': Not enough memory resources are available to process this "
         "command.",
         "cannot read 'GAME1.SGM': The computer ran out of memory"},
        // Not even that: still words, not a bare number.
        {{Operation::check_file, Cause::other, 4242, "GAME1.SGM"},
         "cannot open 'GAME1.SGM': Windows gave no text for error 4242.",
         "cannot open 'GAME1.SGM': error 4242"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(reason(c.failure), c.on_windows);
#else
        EXPECT_EQ(reason(c.failure), c.elsewhere);
#endif
    }
}

// A write-protected savegame or backup: the message says how to lift the protection.
TEST(Remedy, AReadOnlyFileIsToldHowToLiftIt) {
    const Failure plain{Operation::check_file, Cause::read_only_file, 0, "GAME1.SGM"};
    const Failure spaced{Operation::check_file, Cause::read_only_file, 0, "MY GAME.SGM"};
    // The whole message is built here, but only the command is searched for below, so the words
    // around it can change freely.
    const std::string backup = words::message(words::backup_protected(
        {Operation::check_file, Cause::read_only_file, 0, "qlm_backup.bak"}, "qlm_backup.bak"));
#ifdef _WIN32
    EXPECT_EQ(remedy(plain),
              "To lift the protection, untick \"Read-only\" in its Properties in Explorer, or "
              "type attrib -r GAME1.SGM in a command prompt in its folder.");
    // Windows quotes the name only when it holds a space, while the other branch puts single
    // quotes around both names. The space after the closing quote is part of the search, so
    // nothing may be glued to the command.
    EXPECT_NE(remedy(spaced).find("attrib -r \"MY GAME.SGM\" "), std::string::npos);
    EXPECT_NE(backup.find("attrib -r qlm_backup.bak"), std::string::npos) << backup;
#else
    EXPECT_EQ(remedy(plain),
              "To lift the protection, type chmod u+w 'GAME1.SGM' in a terminal in its folder.");
    EXPECT_NE(remedy(spaced).find("chmod u+w 'MY GAME.SGM' "), std::string::npos);
    EXPECT_NE(backup.find("chmod u+w 'qlm_backup.bak'"), std::string::npos) << backup;
#endif
    // A cause without a remedy gives an empty string, not a general hint.
    EXPECT_EQ(remedy({Operation::read_file, Cause::not_found, 2, "GAME1.SGM"}), "");
}

// Started without a console (a drop, a shortcut): a player's words, nothing to type.
TEST(RefusedWithoutConsole, SaysWhatToDropAndNothingToType) {
    struct Case {
        std::vector<fs::path> arguments;
        std::string expected;
    };
    // Files are named without their folder, so WIZGOLD/GAME1.SGM reads 'GAME1.SGM'. With five
    // files the first three are named and the rest counted: 5 - 3 = "2 more".
    const Case cases[] = {
        {{"WIZGOLD/GAME1.SGM", "WIZGOLD/GAME2.SGM"},
         "Quellmoor works on one savegame at a time, and 2 were dropped onto it: 'GAME1.SGM' and "
         "'GAME2.SGM'.\n\nDrop one savegame, or the folder that holds the savegames, onto it. "
         "Nothing was changed."},
        {{"A.SGM", "B.SGM", "C.SGM"},
         "Quellmoor works on one savegame at a time, and 3 were dropped onto it: 'A.SGM', "
         "'B.SGM' and 'C.SGM'.\n\nDrop one savegame, or the folder that holds the savegames, "
         "onto it. Nothing was changed."},
        {{"A.SGM", "B.SGM", "C.SGM", "D.SGM", "E.SGM"},
         "Quellmoor works on one savegame at a time, and 5 were dropped onto it: 'A.SGM', "
         "'B.SGM', 'C.SGM' and 2 more.\n\nDrop one savegame, or the folder that holds the "
         "savegames, onto it. Nothing was changed."},
        {{"--bogus"},
         "Quellmoor was started with something it does not take: unknown option '--bogus'.\n\n"
         "Start it in the savegame folder, or drop that folder, or one savegame in it, onto "
         "it."},
    };
    for (const Case& c : cases) {
        const std::string text = words::refused_without_console(parse_command_line(c.arguments));
        EXPECT_EQ(text, c.expected);
        // The comparison above already covers these two for the present texts; they keep the rule
        // when somebody edits an expected text to mention a command.
        EXPECT_EQ(text.find("--help"), std::string::npos);
        EXPECT_EQ(text.find("Try"), std::string::npos);
    }
}

// A folder made under the backup's name after the check is met by the write (Windows: error
// 336, Linux: EISDIR): the same words as the check's, and no previous backup claimed.
TEST(BackupIsAFolder, TheWriteThatMeetsOneSaysSoAsTheCheckDoes) {
    for (const int code : {336, 21}) {
        const Failure failure{Operation::replace_file, Cause::is_directory, code, "qlm_backup.bak"};
        const words::Told told =
            words::backup_not_written("GAME1.SGM", failure, "qlm_backup.bak", false);
        EXPECT_EQ(words::message(told),
                  words::message(words::backup_is_a_folder("qlm_backup.bak")));
        EXPECT_EQ(told.outcome.find("previous backup"), std::string::npos);
    }
}

// A message box wraps each line in a proportional font: the box's help has no column made of
// spaces and no line broken by hand within a sentence, and few lines.
TEST(HelpWithoutConsole, IsShapedForAMessageBox) {
    const std::string help = words::help_without_console();
    EXPECT_EQ(help.find("  "), std::string::npos);
    EXPECT_EQ(help.find('\r'), std::string::npos);
    std::size_t lines = 1;
    std::size_t start = 0;
    for (std::size_t end = help.find('\n'); end != std::string::npos;
         start = end + 1, end = help.find('\n', start)) {
        ++lines;
        if (end > start) {
            const char last = help[end - 1];
            EXPECT_TRUE(last == '.' || last == ':') << help.substr(start, end - start);
        }
    }
    EXPECT_LE(lines, 12U);
    EXPECT_NE(help.find("--rest"), std::string::npos);
    EXPECT_NE(help.find("--restore"), std::string::npos);
}

}  // namespace
}  // namespace qlm
