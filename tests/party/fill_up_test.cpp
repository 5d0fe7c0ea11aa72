/*
 * Refreshes savegames in temporary folders and checks what lies on disk afterwards, together with
 * the status lines and messages that a recording UI collected. Tests on the shared fixture lay
 * files down, select one and run the refresh with the real file system, while the others go
 * through fixture::refresh_in with a folder of their own. Failures that a folder cannot be made to
 * show come from subclasses of FileSystem, which override the replace of a file or the room
 * reported. Refusals before the first write must leave both savegame and backup alone; later
 * failures are checked for which of the two already has new content. The last part mounts small
 * file systems and skips itself where it may not.
 */
#include "party/fill_up.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "refreshed_lines.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"
#include "system_words.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Status line of the backup step up to its outcome; a refusal or a failed backup is reported by
// appending the reason to it. It has to stay above kFaults, whose strings are built from it,
// because namespace-scope objects of one source file are initialized in the order they are
// defined.
const std::string kBackupLine = "writing 'qlm_backup.bak' ... ";
using fixture::kFinishedLine;

// GoogleTest builds a new object for each test, so folder, state and recorded output start fresh.
// Within one test they last across several calls of run, and the recorded lines and messages are
// not cleared in between.
class FillUp : public ::testing::Test {
  protected:
    fs::path put(const std::string& name, const Bytes& bytes) {
        fixture::write_file(dir / name, bytes);
        return dir / name;
    }
    // Sets the opened folder and the selection together, since run hands both to fill_up. It can
    // be called again in the same test to pick another file; a test that leaves it out runs with
    // the selection as CoreState made it.
    void select(const fs::path& name) {
        state.gamepath = dir.path();
        state.folder = platform::open_folder(dir.path()).value();
        state.selection = {name, dir.path()};
    }
    // Passes on only the folder and the selection, so gamepath has no influence on what is
    // refreshed here.
    void run() { fill_up(state.folder, state.selection, files, ui); }
    fs::path backup() const { return dir / "qlm_backup.bak"; }

    // Declared first and therefore destroyed last: the opened folder in state is released before
    // the temporary folder itself goes away.
    fixture::TempDir dir;
    fixture::CoreState state;
    FileSystem files;
    fixture::RecordingUi ui;
};

// The golden pair, laid out by hand from the description: the refresh must give exactly its
// refreshed form.
TEST_F(FillUp, RefreshWritesBackupAndNineLines) {
    const Bytes& old = fixture::golden_savegame();
    put("GAME1.SGM", old);
    select("GAME1.SGM");
    run();

    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::golden_refreshed()));
    // The backup has to hold the bytes from before the refresh, not the refreshed ones.
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), old));
    EXPECT_EQ(ui.lines, fixture::refreshed_lines("GAME1.SGM"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(ui.exit_status);
    EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{});
}

// Six names are given and two of their lines are checked: the member at index i is reported in
// line i + 2, so the first name is in lines[2] and the empty third one in lines[4].
TEST_F(FillUp, RefreshOfALargerSavegameChangesOnlyItsPartyBlock) {
    const Bytes old =
        fixture::make_savegame(17000, {"Ren\xE9", "A", "", "Tavi", "Quill", "Ysolde"});
    put("GAME1.SGM", old);
    select("GAME1.SGM");
    run();
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));
    // The savegame stores the accented letter as the single byte E9; the line shows it as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(ui.lines[2], "modifying 'Ren\xC3\xA9' ... done");
    EXPECT_EQ(ui.lines[4], "modifying '' ... done") << "an empty name gives empty quotes";
}

// 3600 bytes is the shortest length accepted. The next test takes one byte less and is refused, so
// the two together pin the limit from both sides.
TEST_F(FillUp, ShortestSavegameIsRefreshedAndDbsIsLikeSgm) {
    const Bytes old = fixture::make_savegame(3600);
    put("Old.Dbs", old);
    select("Old.Dbs");
    run();
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "Old.Dbs"), fixture::as_refreshed(old)));
    EXPECT_EQ(ui.lines.back(), kFinishedLine);
}

// Of the refusals tested here, this is the one that sets an exit status; the others leave it unset
// and the program goes on.
TEST_F(FillUp, TooShortSavegameIsRefusedAndEndsTheProgram) {
    const Bytes old = fixture::make_savegame(3599);
    // At 5000 bytes it differs in length from the 3599-byte file, so a backup that was replaced
    // after all cannot compare equal.
    const Bytes previous_backup = fixture::make_savegame(5000, fixture::kDefaultParty, 4);
    put("short.sgm", old);
    put("qlm_backup.bak", previous_backup);
    select("short.sgm");
    run();

    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "short.sgm"), old));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), previous_backup))
        << "a refused file is not backed up";
    // An ASSERT rather than an EXPECT, because the lines below index messages[0], which must not
    // be reached with an empty list.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "the file 'short.sgm' is too short for being a savegame - terminating program ...");
    EXPECT_EQ(ui.messages[0].caption, "Quellmoor");
    EXPECT_EQ(ui.exit_status, 1);
    EXPECT_EQ(ui.lines,
              std::vector<std::string>{
                  kBackupLine +
                  "skipped, nothing was changed: 'short.sgm' is too short to be a savegame"});
}

// Everything that can be known before writing is checked before the backup is replaced: a
// data file of the game, a write-protected file or backup, a savegame that is the backup or
// has a second name (a refresh would lose the backup or split the savegame).
TEST(FillUpRefusal, ARefusedFileChangesNothingAndKeepsThePreviousBackup) {
    using fixture::DataFileKind;
    // Gives back a function that runs later, once the case's folder exists. The inner lambda holds
    // the file name by value, as the parameter of the outer one is gone by then. fs::permissions
    // replaces the whole mode by default, so the write bits of owner, group and others all go.
    const auto read_only = [](const fs::path& file) {
        return [file](const fs::path& d) {
            fs::permissions(d / file,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        };
    };
    struct Case {
        std::string name;  // the file picked, laid beside a previous backup
        Bytes bytes;
        std::function<void(const fs::path&)> arrange;  // then makes the folder odd
        // Appears twice in the output: at the end of the status line, and in the message right
        // after message_start, followed by a carriage return.
        std::string reason;
        std::string message_start;
    };
    // This text and file_cannot begin with the closing quote of a file name that each case puts
    // before them: \"'SCENARIO.DBS\" and this one give \"'SCENARIO.DBS' holds no party of Wizardry
    // 7 or Wizardry Gold\".
    const std::string no_party = "' holds no party of Wizardry 7 or Wizardry Gold";
    const std::string file_cannot = "' cannot be refreshed:\r";
    const std::string savegame_cannot = "The savegame 'GAME1.SGM' cannot be refreshed:\r";
    const Bytes savegame = fixture::make_savegame(6000);
    // The three data files have 368320, 10720 and 9368 bytes, all above the 3600-byte minimum, so
    // their length does not refuse them and the outcome rests on the search for a party. They are
    // called \"the file\" in the message, while a file that does hold a party is called \"the
    // savegame\".
    const Case cases[] = {
        {"SCENARIO.DBS",
         fixture::make_data_file(368320, DataFileKind::random_bytes),
         {},
         "'SCENARIO.DBS" + no_party,
         "The file 'SCENARIO.DBS" + file_cannot},
        {"NEWGAME.DBS",
         fixture::make_data_file(10720, DataFileKind::control_names),
         {},
         "'NEWGAME.DBS" + no_party,
         "The file 'NEWGAME.DBS" + file_cannot},
        {"PCFILE.DBS",
         fixture::make_data_file(9368, DataFileKind::all_zero),
         {},
         "'PCFILE.DBS" + no_party,
         "The file 'PCFILE.DBS" + file_cannot},
        {"GAME1.SGM", savegame, read_only("GAME1.SGM"), "'GAME1.SGM' is read-only",
         savegame_cannot},
        {"GAME1.SGM", savegame, read_only("qlm_backup.bak"), "'qlm_backup.bak' is read-only",
         "The backup 'qlm_backup.bak' cannot be replaced:\r"},
#ifndef _WIN32
        {"GAME1.SGM", savegame,
         [](const fs::path& d) {
             // The savegame is moved aside first, since a link can only be made under a free name.
             // The link's target is relative and so is resolved in the folder where the link lies,
             // which leads to the backup there.
             fs::rename(d / "GAME1.SGM", d / "GAME1.OLD");
             fs::create_symlink("qlm_backup.bak", d / "GAME1.SGM");
         },
         "'GAME1.SGM' is the backup itself", savegame_cannot},
        {"GAME1.SGM", savegame,
         [](const fs::path& d) {
             // With a hard link the backup and GAME1.SGM are one file with two names, so the check
             // for other names would fit too. The expected reason shows that being the backup is
             // reported ahead of it.
             fs::rename(d / "GAME1.SGM", d / "GAME1.OLD");
             fs::create_hard_link(d / "qlm_backup.bak", d / "GAME1.SGM");
         },
         "'GAME1.SGM' is the backup itself", savegame_cannot},
        {"GAME1.SGM", savegame,
         [](const fs::path& d) { fs::create_hard_link(d / "GAME1.SGM", d / "GAME1.OLD"); },
         "'GAME1.SGM' has other names (hard links)", savegame_cannot},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fixture::TempDir dir;
        fixture::write_file(dir / "qlm_backup.bak",
                            fixture::make_savegame(5000, fixture::kDefaultParty, 4));
        fixture::write_file(dir / c.name, c.bytes);
        // The data file cases pass {}, which gives an empty std::function; calling that would
        // throw std::bad_function_call.
        if (c.arrange) {
            c.arrange(dir.path());
        }
        // Taken after arrange and before the refresh, so the comparison is with the odd folder,
        // including a GAME1.OLD where a case made one. Names and contents are both needed: the
        // names show a file added or removed, the contents one that was rewritten.
        const auto names = fixture::file_names(dir.path());
        std::map<std::string, Bytes> contents;
        for (const auto& name : names) {
            contents[name] = fixture::read_file(dir / name);
        }
        const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), c.name);

        EXPECT_EQ(fixture::file_names(dir.path()), names) << "a temporary is left";
        for (const auto& [name, bytes] : contents) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / name), bytes))
                << name << " was changed";
        }
        // The whole list is compared, so the refusal must come at the backup step, with no line
        // about opening or modifying the savegame after it.
        EXPECT_EQ(ui.lines, std::vector<std::string>{kBackupLine +
                                                     "skipped, nothing was changed: " + c.reason});
        ASSERT_EQ(ui.messages.size(), 1u);
        // Only the start and the end of the message are fixed here; the advice between them
        // differs from case to case and is left open.
        EXPECT_TRUE(ui.messages[0].text.starts_with(c.message_start + c.reason + "\r"))
            << ui.messages[0].text;
        EXPECT_TRUE(
            ui.messages[0].text.ends_with("Nothing was changed. The previous backup is as it was."))
            << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].caption, "Quellmoor");
        EXPECT_FALSE(ui.exit_status) << "the program keeps running";
    }
}

// No backup can be written where a folder has its name: said before anything is written, with
// what to do, and the folder and the savegame are left as they were.
TEST(FillUpRefusal, AFolderOfTheBackupsNameIsSaidToBeOneToRename) {
    fixture::TempDir dir;
    const Bytes savegame = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", savegame);
    fs::create_directory(dir / "qlm_backup.bak");
    // A file inside makes the folder non-empty, which a plain fs::remove would refuse to delete.
    // Finding notes.txt at the end shows that the folder was neither emptied nor swapped for a new
    // one.
    fixture::write_file(dir / "qlm_backup.bak" / "notes.txt", Bytes{'x'});
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), "GAME1.SGM");
    EXPECT_EQ(ui.lines,
              std::vector<std::string>{
                  kBackupLine + "skipped, nothing was changed: 'qlm_backup.bak' is a folder, not a "
                                "backup"});
    ASSERT_EQ(ui.messages.size(), 1u);
    // Unlike the other refusals, the text ends without a word about a previous backup, as there is
    // none under that name.
    EXPECT_EQ(ui.messages[0].text,
              "The backup 'qlm_backup.bak' cannot be written:\r'qlm_backup.bak' is a folder, not "
              "a backup\rA folder has the backup's name, and the backup cannot take its place. "
              "Rename that folder (or move it out of the savegame folder), then try again.\r"
              "Nothing was changed.");
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), savegame));
    EXPECT_EQ(fixture::file_names(dir / "qlm_backup.bak"), std::vector<std::string>{"notes.txt"});
}

TEST_F(FillUp, NothingSelectedTouchesNothing) {
    put("GAME1.SGM", fixture::make_savegame(4000));
    // Only gamepath is set and select is not called, so no file is chosen even though a good
    // savegame lies in the folder. The list of names below also shows that no backup was made.
    state.gamepath = dir.path();
    run();
    EXPECT_EQ(ui.lines, std::vector<std::string>{"no savegame selected - nothing was changed"});
    EXPECT_EQ(fixture::file_names(dir.path()), std::vector<std::string>{"GAME1.SGM"});
}

TEST_F(FillUp, SecondRefreshKeepsTheSavegameAndBacksUpTheFirst) {
    const Bytes old = fixture::make_savegame(6000);
    put("GAME1.SGM", old);
    select("GAME1.SGM");
    run();
    // The second run backs up what the first one wrote. From then on both files hold the refreshed
    // form, and the bytes from before the first refresh are in neither. Refreshing once more must
    // not alter the savegame, hence the same expected bytes for both.
    run();
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), fixture::as_refreshed(old)));
}

TEST_F(FillUp, BackupHoldsOnlyTheLastRefreshedSavegame) {
    put("A.SGM", fixture::make_savegame(5000, fixture::kDefaultParty, 1));
    // Both savegames are 5000 bytes long, so only the last argument, 1 against 2, can make their
    // contents differ and show whose backup is left.
    const Bytes b = fixture::make_savegame(5000, fixture::kDefaultParty, 2);
    put("B.SGM", b);
    select("A.SGM");
    run();
    select("B.SGM");
    run();
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), b));
}

// Links and POSIX permissions: the Windows build has neither in this form.
#ifndef _WIN32
TEST_F(FillUp, LinkedSavegameIsRefreshedWhereItLies) {
    // A second folder, so that the link leads out of the savegame folder. The refreshed bytes must
    // arrive here, while the backup is made beside the link, in the folder that was selected.
    fixture::TempDir elsewhere;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(elsewhere / "real.sgm", old);
    fs::create_symlink(elsewhere / "real.sgm", dir / "GAME1.SGM");
    select("GAME1.SGM");
    run();
    // Renaming a new file over the link's own name would turn the link into a regular file and
    // leave real.sgm as it was; this check and the next one catch that.
    EXPECT_TRUE(fs::is_symlink(dir / "GAME1.SGM"));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(elsewhere / "real.sgm"),
                                    fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), old));
    EXPECT_FALSE(fs::is_symlink(backup()));
}

// A linked backup is written where it lies, as a restore reads it there: the link stays a
// link, the file it names its owner's alone. A link that names nothing is no backup.
TEST_F(FillUp, LinkedBackupIsWrittenWhereItLiesAsARestoreReadsIt) {
    fixture::TempDir elsewhere;
    const Bytes old = fixture::make_savegame(5000);
    put("GAME1.SGM", old);
    fixture::write_file(elsewhere / "kept.bak", fixture::make_savegame(4000));
    fs::create_symlink(elsewhere / "kept.bak", backup());
    select("GAME1.SGM");
    run();
    EXPECT_TRUE(fs::is_symlink(backup()));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(elsewhere / "kept.bak"), old));
    // Compared for equality, so the file must be readable and writable by its owner and carry no
    // bit for group or others, whatever mode it was created with.
    EXPECT_EQ(fs::status(elsewhere / "kept.bak").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));

    // Leaves the link in place but without a target. The next run has to put a regular file in
    // place of the link rather than create kept.bak again.
    fs::remove(elsewhere / "kept.bak");
    run();
    EXPECT_FALSE(fs::is_symlink(backup())) << "a link that names nothing stays in the way";
    // The backup now holds the refreshed form, because the first run had already refreshed the
    // savegame that this run backs up.
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), fixture::as_refreshed(old)));
    EXPECT_FALSE(fs::exists(elsewhere / "kept.bak")) << "the dangling link was written through";
}

TEST_F(FillUp, RefreshKeepsThePermissions) {
    put("GAME1.SGM", fixture::make_savegame(5000));
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that did not take over the old file's mode would show.
    fs::permissions(dir / "GAME1.SGM",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    select("GAME1.SGM");
    run();
    EXPECT_EQ(fs::status(dir / "GAME1.SGM").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

#endif

#ifdef __linux__
// The game keeps the savegame open for writing while the refresh reads it: whatever it writes
// may land halfway through the read, so the read is refused before the backup is touched.
TEST_F(FillUp, ASavegameAnotherProgramHoldsOpenForWritingIsRefused) {
    const Bytes old = fixture::make_savegame(17000);
    const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 9);
    put("GAME1.SGM", old);
    put("qlm_backup.bak", old_backup);
    // Opened without O_TRUNC, so the content stays whole, and nothing is ever written through it:
    // the open descriptor alone must bring about the refusal. It has to stay open until run has
    // returned.
    const int writer = ::open((dir / "GAME1.SGM").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    select("GAME1.SGM");
    run();
    ::close(writer);

    EXPECT_EQ(
        ui.lines.back(),
        kBackupLine +
            "skipped, nothing was changed: 'GAME1.SGM' was being written while it was read: the "
            "game is saving, quit it and try again");
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup()), old_backup));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Nothing was changed."), std::string::npos);
}
#endif

// A file system that fails the chosen replace, to reach the failure paths past the backup.
class FailingFileSystem : public FileSystem {
  public:
    // Asked with the full path of each target; where it gives true, the replace is reported as
    // failed. Left empty, every replace goes through to the real file system.
    std::function<bool(const fs::path&)> fail_replace_of;
    // Picks the kind of failure: false reports a full disk and writes nothing, true carries out
    // the replace and then reports that the folder could not be synced.
    bool replaced_anyway = false;

    platform::Replaced replace_file(const platform::Folder& folder, const fs::path& name,
                                    std::span<const std::uint8_t> bytes,
                                    const platform::FileContent& like, platform::ReplaceMode mode,
                                    platform::Trial trial) override {
        const fs::path target = folder.path() / name;
        if (fail_replace_of && fail_replace_of(target)) {
            // The real replace runs and its own result is dropped, as the failure below is
            // reported in any case. It says that the target holds the new content, which the
            // caller needs to know to avoid claiming that the savegame is unchanged.
            if (replaced_anyway) {
                (void)FileSystem::replace_file(folder, name, bytes, like, mode, std::move(trial));
                return platform::ReplaceFailure{
                    {Operation::sync_folder, Cause::io_error, 0, folder.path()},
                    platform::TargetHolds::new_content};
            }
            return platform::ReplaceFailure{{Operation::write_file, Cause::no_space, 0, target}};
        }
        return FileSystem::replace_file(folder, name, bytes, like, mode, std::move(trial));
    }
};

// One row of the table below. Fields left out of a row keep their defaults: no replace fails, and
// the backup is expected to be the previous one.
struct Fault {
    std::string title;
    std::function<void(const fs::path& folder)> arrange;  // makes the fault on the real folder
    std::function<bool(const fs::path& target)> fail_replace_of = nullptr;
    std::string failing_line;      // the line up to the reason: "failed: " or "skipped, ..."
    bool backup_replaced = false;  // the new backup is in place
    std::string message_start;

    // GoogleTest finds this by argument-dependent lookup and prints the title for a failing
    // parameter instead of the raw bytes of the object.
    friend void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.title; }
};

class FillUpFault : public ::testing::TestWithParam<Fault> {};

TEST_P(FillUpFault, NothingIsLostAndTheFailureIsReported) {
    const Fault& fault = GetParam();
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(8000, fixture::kDefaultParty, 7);
    const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 9);
    fixture::write_file(dir / "GAME1.SGM", old);
    if (!fs::exists(dir / "qlm_backup.bak")) {
        fixture::write_file(dir / "qlm_backup.bak", old_backup);
    }
    // Has to come after both files are written, since several faults remove one of them or change
    // its permissions.
    fault.arrange(dir.path());

    FailingFileSystem files;
    files.fail_replace_of = fault.fail_replace_of;
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), files);

    // Some faults remove the savegame or put a folder in its place, and then there are no bytes to
    // compare. The same holds for the backup below.
    if (fs::is_regular_file(dir / "GAME1.SGM")) {
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old))
            << "the savegame was changed";
    }
    if (fs::is_regular_file(dir / "qlm_backup.bak")) {
        // Where the new backup was already in place when the refresh failed, it must hold the old
        // savegame; otherwise the previous backup must be untouched.
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"),
                                        fault.backup_replaced ? old : old_backup));
    }
    EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{}) << "temporary left";
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_TRUE(ui.lines.back().starts_with(fault.failing_line)) << ui.lines.back();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.starts_with(fault.message_start)) << ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].caption, "Quellmoor");
    EXPECT_FALSE(ui.exit_status) << "a failure must not end the program";
}

// The first four faults lie in the folder beforehand and are found before any write, so their line
// says \"skipped\". The last two strike during a replace and say \"failed\". Only the failing
// write of the savegame comes after the backup step, so only that row expects a replaced backup.
const Fault kFaults[] = {
    {.title = "BackupNameIsAFolder",
     .arrange =
         [](const fs::path& d) {
             fs::remove(d / "qlm_backup.bak");
             fs::create_directory(d / "qlm_backup.bak");
         },
     .failing_line = kBackupLine + "skipped, nothing was changed: ",
     .message_start = "The backup 'qlm_backup.bak' cannot be written:\r"},
    {.title = "SavegameVanished",
     .arrange = [](const fs::path& d) { fs::remove(d / "GAME1.SGM"); },
     .failing_line = kBackupLine + "skipped, nothing was changed: ",
     .message_start = "The savegame 'GAME1.SGM' could not be read:\r"},
    {.title = "SavegameIsAFolder",
     .arrange =
         [](const fs::path& d) {
             fs::remove(d / "GAME1.SGM");
             fs::create_directory(d / "GAME1.SGM");
         },
     .failing_line = kBackupLine + "skipped, nothing was changed: ",
     .message_start = "The savegame 'GAME1.SGM' could not be read:\r"},
    {.title = "SavegameReadOnly",
     .arrange =
         [](const fs::path& d) {
             fs::permissions(d / "GAME1.SGM", fs::perms::owner_read | fs::perms::group_read);
         },
     .failing_line = kBackupLine + "skipped, nothing was changed: ",
     .message_start = "The savegame 'GAME1.SGM' cannot be refreshed:\r'GAME1.SGM' is read-only\r" +
                      fixture::read_only_remedy("GAME1.SGM") +
                      "\rNothing was changed. The previous backup is as it was."},
    {.title = "BackupWriteFails",
     .arrange = [](const fs::path&) {},
     .fail_replace_of = [](const fs::path& t) { return t.filename() == "qlm_backup.bak"; },
     .failing_line = kBackupLine + "failed: ",
     .message_start = "The backup 'qlm_backup.bak' could not be written:\r"},
    {.title = "SavegameWriteFails",
     .arrange = [](const fs::path&) {},
     .fail_replace_of = [](const fs::path& t) { return t.filename() == "GAME1.SGM"; },
     .failing_line = "closing file ... failed: ",
     .backup_replaced = true,
     .message_start = "The savegame 'GAME1.SGM' could not be written:\rcannot write 'GAME1.SGM': " +
                      fixture::kNoSpace + "\rIt was not changed; the backup holds its content."},
};

// The title becomes part of the test's name, so each one must be unique and made up of ASCII
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Faults, FillUpFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return info.param.title; });

// The game saves between the read and the replace: that save is kept, whichever way it wrote.
TEST(FillUpWhileTheGameSaves, ASaveMadeDuringTheRefreshIsKept) {
    // Runs the game's save at the last moment before the savegame is replaced, when it has been
    // read and backed up, and then hands over to the real replace, which has to notice the change
    // itself.
    class SavingFileSystem : public FileSystem {
      public:
        std::function<void(const fs::path&)> game_saves;
        platform::Replaced replace_file(const platform::Folder& folder, const fs::path& name,
                                        std::span<const std::uint8_t> bytes,
                                        const platform::FileContent& like,
                                        platform::ReplaceMode mode,
                                        platform::Trial trial) override {
            // The backup goes through the same method; without this test the save would already
            // happen while the backup is being written.
            if (name.filename() == "GAME1.SGM") {
                game_saves(folder.path() / name);
            }
            return FileSystem::replace_file(folder, name, bytes, like, mode, std::move(trial));
        }
    };
    const Bytes old = fixture::make_savegame(8000, fixture::kDefaultParty, 7);
    // As long as the old savegame, so the change cannot be told from the length.
    const Bytes save = fixture::make_savegame(8000, fixture::kDefaultParty, 8);
    struct Case {
        const char* title;
        std::function<void(const fs::path&)> game_saves;
        bool kept;  // the file is there with the game's save
    };
    const Case cases[] = {
        {"in place, the time left as it was (a coarse clock)",
         [&](const fs::path& f) {
             // Puts the earlier modification time back after the write. With length and time both
             // equal, only a look at something else, such as the content, reveals the save.
             const auto time = fs::last_write_time(f);
             fixture::write_file(f, save);
             fs::last_write_time(f, time);
         },
         true},
        {"as a new file renamed over it",
         [&](const fs::path& f) {
             // The path now names a different file from the one that was read, instead of the same
             // file with other bytes.
             fixture::write_file(f.string() + ".new", save);
             fs::rename(f.string() + ".new", f);
         },
         true},
        {"removed", [](const fs::path& f) { fs::remove(f); }, false},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        fixture::write_file(dir / "GAME1.SGM", old);
        SavingFileSystem files;
        files.game_saves = c.game_saves;
        const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), files);

        if (c.kept) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), save))
                << c.title;
        } else {
            // A savegame that was deleted meanwhile must not be brought back by the refresh.
            EXPECT_FALSE(fs::exists(dir / "GAME1.SGM")) << c.title;
        }
        // The backup was made from the bytes read before the save, so it holds the older state in
        // all three cases.
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old))
            << c.title;
        EXPECT_EQ(ui.lines.back(),
                  "closing file ... failed: 'GAME1.SGM' was changed by another program during "
                  "the refresh")
            << c.title;
        ASSERT_EQ(ui.messages.size(), 1u) << c.title;
        EXPECT_TRUE(ui.messages[0].text.ends_with(
            "It was left as the other program wrote it; the backup holds its content from "
            "before. Refresh it again to refresh the new content."))
            << ui.messages[0].text;
        EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{}) << c.title;
    }
}

TEST(FillUpFolderSync, RefreshedButNotSyncedIsSaidSo) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    FailingFileSystem files;
    files.fail_replace_of = [](const fs::path& t) { return t.filename() == "GAME1.SGM"; };
    // The savegame does get its new bytes here and only the report is a failure, so the file is
    // expected in its refreshed form. The predicate above matches GAME1.SGM alone, so the backup
    // is written normally.
    files.replaced_anyway = true;
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), files);
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("It was refreshed, but the folder could not be synced"),
              std::string::npos);
}

}  // namespace
}  // namespace qlm

#ifdef __linux__

namespace qlm {
namespace {

// A real file system too small for what the refresh writes. Room for both new files is made
// sure of before the backup is replaced, so a disk with room for the backup and not for the
// refreshed savegame changes nothing: the previous backup stays. Where the disk still fills in
// between (here: the free room told as plenty), the savegame's write fails with the backup
// already replaced, and the message says that the backup holds the savegame's content.
TEST(FillUpOnFullDisk, WhatDoesNotFitLeavesEverythingAsItWas) {
    const Bytes old = fixture::make_savegame(24000);
    const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 3);
    // The disk as it would be were nothing else written on it meanwhile.
    class PlentyOfRoom : public FileSystem {
      public:
        // Claims 1 GiB free, which lets the check for room pass. Writes still go to the small file
        // system and run into its real limit.
        Result<platform::Room> room_in(const platform::Folder&) override {
            return platform::Room{.free_bytes = 1u << 30, .unit = 4096};
        }
    };
    const std::string no_room_outcome =
        "The backup and the refreshed savegame are both given room before the backup is "
        "replaced. Make room on that disk and refresh again.\r"
        "Nothing was changed. The previous backup is as it was.";
    struct Case {
        const char* title;
        const char* size;  // of the tmpfs
        bool previous_backup;
        bool room_told;     // the disk's own room, or plenty
        std::size_t lines;  // how many status lines
        std::string line;   // the last one, where the folder's name is "DIR"
        std::string message;
        bool backup_replaced;
    };
    // In pages of 4 KB, the savegame takes 6 and the old backup 1. Of the 16 pages in 64k that
    // leaves 9, told as 36 KB free; of the 10 in 40k it leaves 3, told as 12 KB. The 56 KB needed
    // are 14 pages, two more than a new backup and a refreshed savegame take together.
    const Case cases[] = {
        // 6 pages of savegame and 1 of backup on 16: a 6-page backup fits, the refreshed copy
        // beside it no longer (today's disk full between the two writes).
        {"room for the backup, not for the refreshed savegame", "size=64k", true, true, 1,
         kBackupLine + "skipped, nothing was changed: not enough room on the disk of the folder "
                       "'DIR': 56 KB needed, 36 KB free",
         "The savegame 'GAME1.SGM' cannot be refreshed:\rnot enough room on the disk of the "
         "folder 'DIR': 56 KB needed, 36 KB free\r" +
             no_room_outcome,
         false},
        {"not even room for the backup", "size=40k", true, true, 1,
         kBackupLine + "skipped, nothing was changed: not enough room on the disk of the folder "
                       "'DIR': 56 KB needed, 12 KB free",
         "The savegame 'GAME1.SGM' cannot be refreshed:\rnot enough room on the disk of the "
         "folder 'DIR': 56 KB needed, 12 KB free\r" +
             no_room_outcome,
         false},
        {"the disk fills after the check, before the savegame's write", "size=64k", true, false, 9,
         "closing file ... failed: cannot write 'GAME1.SGM': No space left on device",
         "The savegame 'GAME1.SGM' could not be written:\r"
         "cannot write 'GAME1.SGM': No space left on device\r"
         "It was not changed; the backup holds its content.",
         true},
        {"the disk fills after the check, before the backup's write", "size=40k", true, false, 1,
         kBackupLine + "failed: cannot write 'qlm_backup.bak': No space left on device",
         "The backup 'qlm_backup.bak' could not be written:\r"
         "cannot write 'qlm_backup.bak': No space left on device\r"
         "The savegame 'GAME1.SGM' was not changed. The previous backup is as it was.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        // Mounted before any file is written, because a mount hides what the folder held until
        // then. GTEST_SKIP returns from the test, so the remaining cases are left out as well.
        if (!fixture::mount_small_tmpfs(dir.path(), c.size)) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): "
                         << std::strerror(errno);
        }
        // Declared after dir and so destroyed before it: the mount must be gone before the folder
        // beneath it is removed.
        const fixture::Unmount unmount{dir.path()};
        fixture::write_file(dir / "GAME1.SGM", old);
        if (c.previous_backup) {
            fixture::write_file(dir / "qlm_backup.bak", old_backup);
        }
        FileSystem real_room;
        PlentyOfRoom plenty;
        // With plenty on 64k, the new 6-page backup fits into the 9 free pages. That leaves 3, or
        // 4 once the old backup is gone, too few for the 6-page savegame. On 40k the 3 free pages
        // do not even take the backup. Both operands are lvalues, so the choice yields a reference
        // to the base class and the override in plenty stays in force.
        const fixture::RecordingUi ui =
            fixture::refresh_in(dir.path(), c.room_told ? real_room : plenty);
        // Puts the temporary folder's real name in place of each 'DIR', replacing five characters,
        // quotes included. The search starts from the beginning each time and ends because the
        // real name is not DIR itself.
        const auto named = [&](std::string text) {
            const std::string folder = dir.path().filename().string();
            for (std::size_t at; (at = text.find("'DIR'")) != std::string::npos;) {
                text.replace(at, 5, "'" + folder + "'");
            }
            return text;
        };

        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
        EXPECT_TRUE(
            fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"),
                                c.backup_replaced || !c.previous_backup ? old : old_backup));
        // A write that ran out of room partway must not leave its unfinished file behind; only the
        // two known names may remain.
        EXPECT_EQ(fixture::file_names(dir.path()),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
        // Nine lines are as many as a successful refresh gives: with the savegame's write failing,
        // all steps are reported and only the last line tells of the failure.
        ASSERT_EQ(ui.lines.size(), c.lines);
        EXPECT_EQ(ui.lines.back(), named(c.line));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, named(c.message));
        EXPECT_FALSE(ui.exit_status);
    }
}

}  // namespace
}  // namespace qlm
#endif
