/*
 * Runs --rest and --restore from arguments to finished files, in real temporary folders, and
 * checks the status, the printed text and the bytes left behind. Arguments pass through
 * parse_command_line and run_console_command, and come back as an Answer. Two subclasses of
 * FileSystem replace the plain one where a test must forbid the swap, break a chosen step or count
 * the tries for a lock. The statuses met are 0 for done, 1 for refused or failed, 2 for a usage
 * error and 3 for nothing to restore. Contents are built from a few constant savegames, so a
 * restore is checked as two known contents having traded places.
 */
#include "console/console_command.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include "core/command_line.hpp"
#include "held_lock.hpp"
#include "party/kept_copy.hpp"
#include "platform/file_system.hpp"
#include "refresh.hpp"
#include "refreshed_lines.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"
#include "system_words.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// The refresh's expected bytes, from the golden pair rather than the code under test.
Bytes refreshed(const Bytes& bytes) {
    return fixture::as_refreshed(bytes);
}

// What one run gave back. The status begins as -1, which no test expects, so an Answer nobody
// filled in cannot pass for a success.
struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

// The command line as a start script types it, answered as the program answers it.
Answer run(const std::vector<fs::path>& arguments, FileSystem& fs) {
    const CommandLine command = parse_command_line(arguments);
    Answer answer;
    // Both streams are new for each run, so a test that runs several commands sees the text of
    // each alone. They are kept apart because the progress line goes to out and the explanation to
    // err, and the tests check which text went where.
    std::ostringstream out;
    std::ostringstream err;
    answer.status = run_console_command(command, fs, out, err);
    answer.out = out.str();
    answer.err = err.str();
    return answer;
}

// Each call gets a FileSystem of its own. Nothing held in that object lives on to the next run, so
// a second command has to find what it needs in the folder, as a newly started program would.
Answer run(const std::vector<fs::path>& arguments) {
    FileSystem fs;
    return run(arguments, fs);
}

// Both savegames are 8000 bytes long, so their length cannot tell them apart; they differ in the
// party. That makes kOtherParty a sound savegame which is still the wrong backup for kOld.
const Bytes kOld = fixture::make_savegame(8000, fixture::kDefaultParty, 7);
const Bytes kOtherParty =
    fixture::make_savegame(8000, {"Arnulf", "Bea", "Cyra", "Dag", "Eik", "Fenn"}, 8);
// The progress line without its end. A test appends the outcome, "done\n" or "failed: " and a
// reason, and compares the whole, so a missing or doubled line would show.
const std::string kRestoring = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... ";
const std::string kRestLines = fixture::refreshed_text("GAME1.SGM");

// The name a restore by renames keeps the savegame's content under, from the pair it trades.
fs::path kept_name(const Bytes& backup, const Bytes& save, int attempt = 1,
                   const fs::path& savegame = "GAME1.SGM") {
    // The backup comes first and the savegame second. Both are Bytes, so swapped arguments would
    // compile and give the name that belongs to the opposite trade. The tag also depends on the
    // savegame's name, and a higher attempt gives the name used when the one before is taken.
    return party::kept_name(savegame, party::kept_tag(savegame, backup, save), attempt);
}

Bytes saved_since(Bytes bytes) {
    // An exclusive or with a value other than 0 changes the byte whatever it was, so the result
    // differs from any input, and doing it twice would undo it. The input needs more than 10
    // bytes. It is a copy, so the caller's content stays as it was.
    bytes[10] ^= 0x5a;  // the game wrote outside the party since the refresh
    return bytes;
}

// Both commands over one folder: what they print, their status and what the files hold after.
TEST(ConsoleCommand, RestAndRestoreAnswerAndRefuseAsTheyShould) {
    // One folder before and after one command. An empty optional means that the file is absent:
    // before the run it is not made, after the run it must not exist. The text in out is compared
    // whole, err_start only as a beginning; an empty err_start asks that there be no message at
    // all.
    struct Case {
        std::string title;
        std::vector<std::string> arguments;  // the savegame is made a path into the folder
        std::optional<Bytes> save;           // GAME1.SGM (or the file named) before
        std::optional<Bytes> backup;         // qlm_backup.bak before
        bool save_read_only;
        bool backup_read_only;
        int status;
        std::string out;        // all of it
        std::string err_start;  // the beginning of the messages
        std::optional<Bytes> save_after;
        std::optional<Bytes> backup_after;
    };
    // Stands for a savegame cut short: its length alone has both commands refuse it, and as a
    // backup it counts as holding no party.
    const Bytes short_save = fixture::make_savegame(3599);
    // The same party, saved by the game since into a longer file.
    const Bytes grown = fixture::make_savegame(kOld.size() + 500, fixture::kDefaultParty, 9);
    // Long enough to get past the check of the length, so that the refusal comes from the missing
    // party.
    const Bytes data = fixture::make_data_file(10720, fixture::DataFileKind::control_names);
    // An older backup unlike any other content here. A refused refresh that had already
    // overwritten the backup would be found out by it, while the refresh that succeeds must
    // replace it with kOld.
    const Bytes previous = fixture::make_savegame(5000, fixture::kDefaultParty, 4);
    const std::string nothing = "Nothing was changed.";
    // A refresh turns save and backup from (kOld, previous) into (refreshed, kOld). A restore
    // trades the two, giving (kOld, refreshed), and a second restore trades them back, so each
    // undoes the other. Where a command is refused, both contents after equal those before.
    // --force lifts two refusals, another savegame's backup and a savegame changed since; a backup
    // that is not there stays a failure. Equal contents are no failure either: status 3, the
    // reason on out and nothing on err.
    const Case cases[] = {
        {"rest",
         {"--rest"},
         kOld,
         previous,
         false,
         false,
         0,
         kRestLines,
         "",
         refreshed(kOld),
         kOld},
        {"rest, too short",
         {"--rest"},
         short_save,
         previous,
         false,
         false,
         1,
         "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME1.SGM' is too short to "
         "be a savegame\n",
         "the file 'GAME1.SGM' is too short for being a savegame - terminating program ...\n",
         short_save,
         previous},
        {"rest, no party",
         {"--rest"},
         data,
         previous,
         false,
         false,
         1,
         "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME1.SGM' holds no party of "
         "Wizardry 7 or "
         "Wizardry Gold\n",
         "The file 'GAME1.SGM' cannot be refreshed:\n'GAME1.SGM' holds no party",
         data,
         previous},
        {"rest, read-only",
         {"--rest"},
         kOld,
         previous,
         true,
         false,
         1,
         "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME1.SGM' is read-only\n",
         "The savegame 'GAME1.SGM' cannot be refreshed:\n'GAME1.SGM' is read-only\n",
         kOld,
         previous},
        {"rest, no such file",
         {"--rest"},
         std::nullopt,
         previous,
         false,
         false,
         1,
         "writing 'qlm_backup.bak' ... skipped, nothing was changed: cannot read 'GAME1.SGM': " +
             fixture::kNoSuchFile + "\n",
         "The savegame 'GAME1.SGM' could not be read:\n",
         std::nullopt,
         previous},
        {"restore after a refresh",
         {"--restore"},
         refreshed(kOld),
         kOld,
         false,
         false,
         0,
         kRestoring + "done\n",
         "",
         kOld,
         refreshed(kOld)},
        {"restore of a restore",
         {"--restore"},
         kOld,
         refreshed(kOld),
         false,
         false,
         0,
         kRestoring + "done\n",
         "",
         refreshed(kOld),
         kOld},
        {"restore, both the same",
         {"--restore"},
         kOld,
         kOld,
         false,
         false,
         3,
         kRestoring + "nothing to restore: 'GAME1.SGM' and 'qlm_backup.bak' hold the same content "
                      "already\n",
         "",
         kOld,
         kOld},
        {"restore, too short",
         {"--restore"},
         short_save,
         kOld,
         false,
         false,
         1,
         kRestoring + "failed: 'GAME1.SGM' is too short to be a savegame\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'GAME1.SGM' is too short to be a "
         "savegame\n" +
             nothing + "\n",
         short_save,
         kOld},
        {"restore, no party",
         {"--restore"},
         data,
         kOld,
         false,
         false,
         1,
         kRestoring + "failed: 'GAME1.SGM' holds no party of Wizardry 7 or Wizardry Gold\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n",
         data,
         kOld},
        {"restore, read-only",
         {"--restore"},
         refreshed(kOld),
         kOld,
         true,
         false,
         1,
         kRestoring + "failed: 'GAME1.SGM' is read-only\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'GAME1.SGM' is read-only\n" + nothing,
         refreshed(kOld),
         kOld},
        {"restore, no backup",
         {"--restore"},
         refreshed(kOld),
         std::nullopt,
         false,
         false,
         1,
         kRestoring + "failed: there is no backup 'qlm_backup.bak' to restore from\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n",
         refreshed(kOld),
         std::nullopt},
        {"restore, backup with no party",
         {"--restore"},
         refreshed(kOld),
         data,
         false,
         false,
         1,
         kRestoring + "failed: 'qlm_backup.bak' holds no party, it is no backup of a savegame\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n",
         refreshed(kOld),
         data},
        {"restore, backup too short",
         {"--restore"},
         refreshed(kOld),
         short_save,
         false,
         false,
         1,
         kRestoring + "failed: 'qlm_backup.bak' holds no party, it is no backup of a savegame\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n",
         refreshed(kOld),
         short_save},
        {"restore, backup read-only",
         {"--restore"},
         refreshed(kOld),
         kOld,
         false,
         true,
         1,
         kRestoring + "failed: 'qlm_backup.bak' is read-only\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'qlm_backup.bak' is read-only\n",
         refreshed(kOld),
         kOld},
        {"restore, backup of another savegame",
         {"--restore"},
         refreshed(kOld),
         kOtherParty,
         false,
         false,
         1,
         kRestoring + "failed: 'qlm_backup.bak' is the backup of another savegame\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'qlm_backup.bak' is the backup of another "
         "savegame\nIts party is not the one in 'GAME1.SGM'. Nothing was changed. To restore it "
         "anyway, add --force.\n",
         refreshed(kOld),
         kOtherParty},
        {"restore, the game saved since",
         {"--restore"},
         saved_since(refreshed(kOld)),
         kOld,
         false,
         false,
         1,
         kRestoring + "failed: 'GAME1.SGM' has changed since the backup was made\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'GAME1.SGM' has changed since the "
         "backup was made\nThe game saved it since the refresh",
         saved_since(refreshed(kOld)),
         kOld},
        {"restore, the game saved since and the file grew",
         {"--restore"},
         grown,
         kOld,
         false,
         false,
         1,
         kRestoring + "failed: 'GAME1.SGM' has changed since the backup was made\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n'GAME1.SGM' has changed since the "
         "backup was made\nThe game saved it since the refresh",
         grown,
         kOld},
        {"restore --force, another savegame",
         {"--restore", "--force"},
         refreshed(kOld),
         kOtherParty,
         false,
         false,
         0,
         kRestoring + "done\n",
         "",
         kOtherParty,
         refreshed(kOld)},
        {"restore --force, the game saved since",
         {"--force", "--restore"},
         saved_since(refreshed(kOld)),
         kOld,
         false,
         false,
         0,
         kRestoring + "done\n",
         "",
         kOld,
         saved_since(refreshed(kOld))},
        {"restore --force, still no backup",
         {"--restore", "--force"},
         refreshed(kOld),
         std::nullopt,
         false,
         false,
         1,
         kRestoring + "failed: there is no backup 'qlm_backup.bak' to restore from\n",
         "The savegame 'GAME1.SGM' cannot be restored:\n",
         refreshed(kOld),
         std::nullopt},
    };
    // Each case has a folder of its own, so no backup, mode or leftover of one case can decide the
    // next.
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const fs::path save = dir / "GAME1.SGM";
        const fs::path backup = dir / "qlm_backup.bak";
        if (c.save) {
            fixture::write_file(save, *c.save);
        }
        if (c.backup) {
            fixture::write_file(backup, *c.backup);
        }
        // The write bits are taken away only after the contents are in place, since a file made
        // read-only first could refuse the fixture's own write.
        const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read;
        if (c.save_read_only) {
            fs::permissions(save, read_only);
        }
        if (c.backup_read_only) {
            fs::permissions(backup, read_only);
        }
        std::vector<fs::path> arguments(c.arguments.begin(), c.arguments.end());
        // The savegame follows its option, and --force comes where the case puts it.
        const auto option = std::find_if(arguments.begin(), arguments.end(), [](const auto& a) {
            return a == "--rest" || a == "--restore";
        });
        // The arguments {"--force", "--restore"} become --force, --restore, path, and
        // {"--restore", "--force"} become --restore, path, --force, so both orders are tried. The
        // search must find an option: without one, option + 1 would lie past the end. Each case
        // therefore needs --rest or --restore among its arguments.
        arguments.insert(option + 1, save);
        const std::vector<std::string> names_before = fixture::file_names(dir.path());
        const Answer answer = run(arguments);

        EXPECT_EQ(answer.status, c.status) << c.title << "\n" << answer.out << answer.err;
        EXPECT_EQ(answer.out, c.out) << c.title;
        EXPECT_TRUE(answer.err.starts_with(c.err_start)) << c.title << ":\n" << answer.err;
        // Any text starts with an empty string, so the line above proves nothing where no message
        // is expected. This one does: err is empty exactly where err_start is.
        EXPECT_EQ(answer.err.empty(), c.err_start.empty()) << c.title << ":\n" << answer.err;
        EXPECT_EQ(fs::exists(save), c.save_after.has_value()) << c.title;
        // Asks again whether the file is there, so that a missing file counts as the failed check
        // above and is not read.
        if (c.save_after && fs::exists(save)) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(save), *c.save_after)) << c.title;
        }
        EXPECT_EQ(fs::exists(backup), c.backup_after.has_value()) << c.title;
        if (c.backup_after && fs::exists(backup)) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(backup), *c.backup_after))
                << c.title;
        }
        // Holds for refusals and failures as well as for successes: no way out of a command may
        // leave a temporary behind.
        EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{}) << c.title;
        // Only the successful restores go on. They trade contents between two names that both
        // exist already, so the folder must list the same names as before, with no kept copy among
        // them. The refresh is told apart by its title, which ties this line to the wording of
        // that case.
        if (c.status != 0 || c.title == "rest") {
            continue;
        }
        EXPECT_EQ(fixture::file_names(dir.path()), names_before) << c.title;
    }
}

// The files hold a sound savegame, so only their names can be the cause of the refusal. Status 2
// and an empty out show that it comes before any work begins: not even the start of a progress
// line is printed.
TEST(ConsoleCommand, ANameThatIsNoSavegameIsAUsageErrorAndTouchesNothing) {
    fixture::TempDir dir;
    fixture::write_file(dir / "notes.txt", kOld);
    fixture::write_file(dir / "qlm_backup.bak", refreshed(kOld));
    // x.sGm ends in sgm in another case: the list would not show it, so it is not given.
    fixture::write_file(dir / "x.sGm", kOld);
    // Where case does not count, this writes x.sGm a second time. Both get the same content, so
    // the checks at the end hold on either kind of system.
    fixture::write_file(dir / "X.SGM", kOld);  // where case counts, a file of its own
    for (const char* option : {"--rest", "--restore"}) {
        // Joining an empty name to the folder gives a path that ends in a separator and has no
        // file name, which must be refused in the same words as a wrong ending.
        for (const fs::path& file :
             {dir / "notes.txt", dir / "qlm_backup.bak", dir.path() / "", dir / "x.sGm"}) {
            const Answer answer = run({option, file});
            EXPECT_EQ(answer.status, 2) << option << " " << file;
            EXPECT_EQ(answer.out, "");
            EXPECT_TRUE(answer.err.starts_with("quellmoor: '")) << answer.err;
            // The line break belongs to the text searched for, so the list of endings must stop
            // after the sixth.
            EXPECT_NE(answer.err.find("' is no savegame: its name must end in sgm, SGM, Sgm, "
                                      "dbs, DBS or Dbs\n"),
                      std::string::npos)
                << answer.err;
        }
    }
    // The contents are chosen so that either command would show. A refresh would turn kOld into
    // its refreshed form, and a restore would trade it with the backup, which holds
    // refreshed(kOld).
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "notes.txt"), kOld));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "x.sGm"), kOld));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "X.SGM"), kOld));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), refreshed(kOld)));
}

// A name alone is a savegame in the current folder, where the backup is then written too.
TEST(ConsoleCommand, ANameAloneIsInTheCurrentFolder) {
    fixture::TempDir dir;
    fixture::write_file(dir / "Old.Dbs", kOld);
    // The current folder belongs to the whole process. It is put back before the first check and
    // before dir goes away, as other tests would otherwise start in a folder that is gone, and
    // Windows does not remove a folder that is some process's current one.
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    // No backup is laid out beforehand: the refresh makes it and the restore right after reads it.
    // Old.Dbs goes from kOld to refreshed and back to kOld, and the backup from nothing to kOld
    // and then to refreshed, which is what the last two checks ask for.
    const Answer rested = run({"--rest", "Old.Dbs"});
    const Answer restored = run({"--restore", "Old.Dbs"});
    fs::current_path(was);
    EXPECT_EQ(rested.status, 0) << rested.out << rested.err;
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(restored.out, "restoring 'Old.Dbs' from 'qlm_backup.bak' ... done\n");
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "Old.Dbs"), kOld));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), refreshed(kOld)));
}

// A running refresh's temporary is never taken for a leftover; a killed run's is cleared away.
TEST(ConsoleCommand, LeftoversGoButNothingElseInTheFolder) {
    // Three kinds of file lie beside the savegame: an old temporary nobody holds, which must go; a
    // file with an ending of its own, which must stay; and, outside Windows, an old temporary that
    // is locked, which must stay too.
    fixture::TempDir dir;
    fixture::write_file(dir / "GAME1.SGM", kOld);
    fixture::write_file(dir / ".qlm_dead01.tmp", kOld);
    fixture::make_old(dir / ".qlm_dead01.tmp");
    fixture::write_file(dir / "notes.qlm", kOld);
    // Compared in order, so the names stand sorted. The backup is listed though it does not exist
    // yet, as the refresh creates it.
    std::vector<std::string> expected = {"GAME1.SGM", "notes.qlm", "qlm_backup.bak"};
#ifndef _WIN32
    // A window's refresh is writing this one: it holds the lock, as replace_file does, and
    // looks as old as a leftover, so that only the lock keeps it.
    fixture::write_file(dir / ".qlm_live01.tmp", kOld);
    fixture::make_old(dir / ".qlm_live01.tmp");
    // A lock made by flock belongs to this opening of the file, not to the process. The code under
    // test opens the file anew and so meets the lock, although it runs in the same process. The
    // descriptor has to stay open until both commands have run, as closing it lets the lock go.
    const int held = ::open((dir / ".qlm_live01.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    // These two stop the test, because without the lock the old temporary would rightly be cleared
    // away and the comparison would mean nothing.
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Goes to the front because a dot sorts before the letter G.
    expected.insert(expected.begin(), ".qlm_live01.tmp");
#endif
    const Answer rested = run({"--rest", dir / "GAME1.SGM"});
    EXPECT_EQ(rested.status, 0) << rested.err;
    EXPECT_EQ(fixture::file_names(dir.path()), expected);
    // The refresh has cleared the first leftover by now. A second one shows that a restore clears
    // up by itself, and does not merely profit from an earlier refresh.
    fixture::write_file(dir / ".qlm_dead02.tmp", kOld);
    fixture::make_old(dir / ".qlm_dead02.tmp");
    const Answer restored = run({"--restore", dir / "GAME1.SGM"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(fixture::file_names(dir.path()), expected);
#ifndef _WIN32
    ::close(held);
#endif
}

// Where two files cannot trade places in one step: renames only. The savegame's content is
// first written to a name of its own beside the backup, then the backup's over the savegame,
// then the kept name over the backup; a step that fails leaves each content under a name, and
// the next restore finishes or takes back what it left.
class NoSwapFileSystem : public FileSystem {
  public:
    // Refuses before it touches either file, and the restore then turns to renames. The attempt is
    // not written into steps, so fail_at counts only what comes after it.
    platform::Replaced exchange_files(const platform::Folder&, const fs::path& first,
                                      const platform::FileContent&, const platform::Folder&,
                                      const fs::path&, const platform::FileContent&) override {
        return platform::ReplaceFailure{{Operation::replace_file, Cause::not_supported, 0, first}};
    }
    // Like the overrides below, it records the step first and then either passes the call on or
    // fails without doing anything. A step made to fail therefore leaves the folder just as the
    // step before left it. A step that the real file system refuses is recorded too, and so takes
    // up a number.
    platform::Replaced create_file(const platform::Folder& folder, const fs::path& name,
                                   std::span<const std::uint8_t> bytes,
                                   const platform::FileContent& model,
                                   platform::ReplaceMode mode) override {
        return step("create " + name.string(), name)
                   ? FileSystem::create_file(folder, name, bytes, model, mode)
                   : failure(name);
    }
    // The trial is moved only when the call is passed on; on the failing side it is neither moved
    // nor run.
    platform::Replaced replace_file(const platform::Folder& folder, const fs::path& name,
                                    std::span<const std::uint8_t> bytes,
                                    const platform::FileContent& model, platform::ReplaceMode mode,
                                    platform::Trial trial) override {
        return step("replace " + name.string(), name)
                   ? FileSystem::replace_file(folder, name, bytes, model, mode, std::move(trial))
                   : failure(name);
    }
    // The failure names the target and not the source, so a message about this step speaks of the
    // backup, a name the player knows.
    platform::Replaced move_over(const platform::Folder& folder, const fs::path& from,
                                 const fs::path& to,
                                 const platform::FileContent& to_model) override {
        return step("move " + from.string() + " over " + to.string(), to)
                   ? FileSystem::move_over(folder, from, to, to_model)
                   : failure(to);
    }
    // Taking the copy away is a step as well. With fail_at = 2, create is step 1, the replacement
    // fails as step 2, and this removal is step 3, which goes through. That is how the test sees
    // the copy gone after a failure.
    Status remove_file(const platform::Folder& folder, const fs::path& name) override {
        if (!step("remove " + name.string(), name)) {
            return failure(name).error().failure;
        }
        return FileSystem::remove_file(folder, name);
    }
    std::size_t fail_at = 0;  // the step that fails, counted from 1; 0: none
    std::vector<std::string> steps;

  private:
    // The step is added before the count is compared, so the first one meets a size of 1 and a
    // fail_at of 0 matches none. Just one step fails; those after it work again, which leaves the
    // restore free to clean up. The object counts on across runs, so each run that is to be cut
    // off needs a new one.
    bool step(const std::string& what, const fs::path&) {
        steps.push_back(what);
        return steps.size() != fail_at;
    }
    // Reports a write that found no space, whichever operation was cut, so the expected text reads
    // "cannot write" and the name for creating, replacing and moving alike.
    static platform::Replaced failure(const fs::path& name) {
        return platform::ReplaceFailure{{Operation::write_file, Cause::no_space, 0, name}};
    }
};

// Breaks the same restore at each of its steps in turn. After a failure at step 1 or 2 the folder
// must be as it was; after one at step 3 the savegame is restored and its former content waits in
// the kept copy for the next restore.
TEST(ConsoleCommand, WithoutASwapTheRestoreIsMadeOfRenamesAndTheNextOneEndsIt) {
    struct Case {
        std::string title;
        Bytes save;
        Bytes backup;
        std::vector<std::string> force;
    };
    const Case cases[] = {
        {"after a refresh", refreshed(kOld), kOld, {}},
        {"of a restore", kOld, refreshed(kOld), {}},
        {"forced", refreshed(kOld), kOtherParty, {"--force"}},
    };
    for (const Case& c : cases) {
        // The name depends on the contents of the pair, so it is worked out for each case before
        // the restore runs.
        const fs::path kept = kept_name(c.backup, c.save);
        const std::vector<std::string> all = {
            std::string("create ") + kept.string(), "replace GAME1.SGM",
            std::string("move ") + kept.string() + " over qlm_backup.bak"};
        // Runs from 0, the restore left to finish, to 3, the last step, hence the comparison with
        // <= rather than <.
        for (std::size_t fail_at = 0; fail_at <= all.size(); ++fail_at) {
            fixture::TempDir dir;
            fixture::write_file(dir / "GAME1.SGM", c.save);
            fixture::write_file(dir / "qlm_backup.bak", c.backup);
            NoSwapFileSystem files;
            files.fail_at = fail_at;
            std::vector<fs::path> arguments = {"--restore", dir / "GAME1.SGM"};
            arguments.insert(arguments.end(), c.force.begin(), c.force.end());
            const Answer answer = run(arguments, files);
            const std::string what = c.title + ", failing at step " + std::to_string(fail_at);
            const Bytes save = fixture::read_file(dir / "GAME1.SGM");
            const Bytes backup = fixture::read_file(dir / "qlm_backup.bak");
            const bool kept_there = fs::exists(dir / kept);
            EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{}) << what;

            if (fail_at == 0) {
                // Compares the whole list, so a step too many or in another order fails too. The
                // order is what protects the contents: the savegame may be overwritten only once
                // its content lies under the kept name, and the backup only once its own content
                // is in the savegame.
                EXPECT_EQ(files.steps, all) << what;
                EXPECT_EQ(answer.status, 0) << what << answer.err;
                EXPECT_TRUE(fixture::same_bytes(save, c.backup)) << what;
                EXPECT_TRUE(fixture::same_bytes(backup, c.save)) << what;
                EXPECT_FALSE(kept_there) << what;
                continue;
            }
            EXPECT_EQ(answer.status, 1) << what;
            // The file each step writes, in the order of the steps. Steps count from 1 and the
            // array from 0, so a failure at step 3 reads entry 2, the backup.
            const std::string written[] = {kept.string(), "GAME1.SGM", "qlm_backup.bak"};
            EXPECT_EQ(answer.out, kRestoring + "failed: cannot write '" + written[fail_at - 1] +
                                      "': " + fixture::kNoSpace + "\n")
                << what;
            if (fail_at < 3) {
                // Nothing changed, the copy taken away again.
                EXPECT_TRUE(fixture::same_bytes(save, c.save)) << what;
                EXPECT_TRUE(fixture::same_bytes(backup, c.backup)) << what;
                EXPECT_FALSE(kept_there) << what;
                EXPECT_TRUE(answer.err.starts_with("The savegame 'GAME1.SGM' cannot be restored:"))
                    << what << answer.err;
                continue;
            }
            // The savegame restored, its content before kept under a name the message gives.
            EXPECT_TRUE(fixture::same_bytes(save, c.backup)) << what;
            // At this point both files hold the former backup, and the savegame's former content
            // exists only under the kept name. Hence the next check stops the test if that file is
            // missing, before it is read.
            EXPECT_TRUE(fixture::same_bytes(backup, c.backup)) << what;
            ASSERT_TRUE(kept_there) << what;
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / kept), c.save)) << what;
            EXPECT_NE(answer.err.find("its content before is in '" + kept.string() +
                                      "', not yet in 'qlm_backup.bak'. The next --restore of "
                                      "'GAME1.SGM' puts it there."),
                      std::string::npos)
                << what << answer.err;
            // The plain file system and no --force, even where the first restore was forced. The
            // kept copy's name and content are enough to finish the job, and the result is the
            // same pair that an undisturbed restore gives.
            const Answer next = run({"--restore", dir / "GAME1.SGM"});
            EXPECT_EQ(next.status, 0) << what << next.err;
            EXPECT_EQ(next.out, kRestoring + "done\n") << what;
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), c.backup))
                << what;
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), c.save))
                << what;
            EXPECT_FALSE(fs::exists(dir / kept)) << what;
        }
    }
}

// What a restore by renames cut off leaves, as the next restore meets it: a copy of the
// savegame (taken back, then the restore goes ahead), the savegame written but not the backup
// (finished), or a kept file that fits neither (refused, named, kept).
TEST(ConsoleCommand, ARestoreCutOffIsFinishedOrTakenBackOrNamed) {
    // Each case puts together by hand the three files a cut-off restore may leave, and says what
    // becomes of them. The field kept_after tells whether the kept file must still be there.
    struct Case {
        std::string title;
        Bytes save;
        Bytes backup;
        Bytes kept;
        int status;
        Bytes save_after;
        Bytes backup_after;
        bool kept_after;
    };
    // In the first case the kept file equals the savegame, so it can go and the ordinary restore
    // follows. In the second, savegame and backup are equal, which without the kept file would
    // mean nothing to restore; with it, its content becomes the backup. In the third the savegame
    // is neither kOld nor the kept content, so no way of finishing fits.
    const Case cases[] = {
        {"cut off before the savegame was written", refreshed(kOld), kOld, refreshed(kOld), 0, kOld,
         refreshed(kOld), false},
        {"cut off before the backup was written", kOld, kOld, refreshed(kOld), 0, kOld,
         refreshed(kOld), false},
        {"the game saved since", kOtherParty, kOld, refreshed(kOld), 1, kOtherParty, kOld, true},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        fixture::write_file(dir / "GAME1.SGM", c.save);
        fixture::write_file(dir / "qlm_backup.bak", c.backup);
        // Made beside the backup the copy's tag names, the savegame's content then.
        const fs::path kept = kept_name(kOld, c.kept);
        fixture::write_file(dir / kept, c.kept);
        // --force lifts the refusals over another party or a changed savegame. The third case must
        // therefore be refused because of the kept file alone, and the text expected below names
        // that file as the reason.
        const Answer answer = run({"--restore", dir / "GAME1.SGM", "--force"});
        EXPECT_EQ(answer.status, c.status) << c.title << answer.err;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), c.save_after))
            << c.title;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), c.backup_after))
            << c.title;
        EXPECT_EQ(fs::exists(dir / kept), c.kept_after) << c.title;
        if (c.kept_after) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / kept), c.kept)) << c.title;
            EXPECT_EQ(answer.out, kRestoring + "failed: '" + kept.string() +
                                      "' is left from a restore of 'GAME1.SGM' that did not end\n")
                << c.title;
        }
    }
}

// A file under a name of the kept copy's form is taken for one only where it proves it is:
// its name's tag fits this savegame and the backup, its content fits the tag, and it is a
// plain file of one name of the user's own. Anything else is the player's, which no restore
// renames, removes or speaks of; a restore that would need its name takes another.
TEST(ConsoleCommand, AFileNamedLikeTheKeptCopyIsThePlayersUnlessItProvesOurs) {
    const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    // An empty out means that the printed text is not compared, and an empty kept_after that no
    // cut-off is expected. The field no_swap chooses between the renames, which need a name for
    // the copy, and the plain file system.
    struct Case {
        std::string title;
        Bytes save;
        Bytes backup;
        fs::path name;  // the player's file
        Bytes content;
        bool no_swap;
        int status;
        std::string out;
        fs::path kept_after = {};  // the copy a cut-off restore by renames left, if any
        std::size_t cut_at = 0;    // the step of the restore by renames it is cut off at
    };
    const Bytes refreshed_old = refreshed(kOld);
    // The very name that a restore of refreshed_old from kOld would try first, so a player's file
    // lying there stands in its way.
    const fs::path tagged = kept_name(kOld, refreshed_old);
    const Case cases[] = {
        {"the player's notes under the old name, refreshed twice", refreshed_old, refreshed_old,
         "GAME1.SGM.qlm_old", notes, false, 3,
         kRestoring + "nothing to restore: 'GAME1.SGM' and 'qlm_backup.bak' hold the same "
                      "content already\n"},
        {"an empty file under the old name, refreshed twice",
         refreshed_old,
         refreshed_old,
         "GAME1.SGM.qlm_old",
         {},
         true,
         3,
         kRestoring + "nothing to restore: 'GAME1.SGM' and 'qlm_backup.bak' hold the same "
                      "content already\n"},
        {"a copy of the savegame under the old name, after a refresh", refreshed_old, kOld,
         "GAME1.SGM.qlm_old", refreshed_old, true, 0, kRestoring + "done\n"},
        {"the player's copy under the old name, after a refresh", refreshed_old, kOld,
         "GAME1.SGM.qlm_old", kOtherParty, true, 0, kRestoring + "done\n"},
        {"the tagged name, content not as tagged, both the same", kOld, kOld, tagged, notes, true,
         3,
         kRestoring + "nothing to restore: 'GAME1.SGM' and 'qlm_backup.bak' hold the same "
                      "content already\n"},
        // The restore needs that very name: it takes the next.
        {"the tagged name, content not as tagged, after a refresh", refreshed_old, kOld, tagged,
         notes, true, 0, kRestoring + "done\n"},
        {"the tagged name, content not as tagged, a restore that is cut off",
         refreshed_old,
         kOld,
         tagged,
         notes,
         true,
         1,
         {},
         kept_name(kOld, refreshed_old, 2),
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        fixture::write_file(dir / "GAME1.SGM", c.save);
        fixture::write_file(dir / "qlm_backup.bak", c.backup);
        fixture::write_file(dir / c.name, c.content);
        NoSwapFileSystem no_swap;
        // The last case is cut at step 4, though a restore by renames has three steps. The first
        // create finds the name taken and counts as step 1, the create under the second name is
        // step 2, the savegame is written in step 3, and the move over the backup is step 4.
        FileSystem swap;
        // Cut off after the savegame was written: the kept copy waits for the next restore.
        no_swap.fail_at = c.cut_at;
        const Answer answer = run({"--restore", dir / "GAME1.SGM"},
                                  c.no_swap ? static_cast<FileSystem&>(no_swap) : swap);
        EXPECT_EQ(answer.status, c.status) << answer.err;
        if (!c.out.empty()) {
            EXPECT_EQ(answer.out, c.out) << answer.err;
        }
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / c.name), c.content))
            << "the player's file was changed";
        // True for the cut-off run as well: its status is 1, but the savegame had been written
        // before the cut. Only status 3 leaves the two files as they were.
        const bool restored = c.status != 3;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"),
                                        restored ? c.backup : c.save));
        // The kept copy has to lie under the second name with the savegame's former content. The
        // next restore must find it there although the player's notes hold the first name, finish
        // from it, and leave the notes alone.
        if (!c.kept_after.empty()) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / c.kept_after), c.save));
            const Answer next = run({"--restore", dir / "GAME1.SGM"});
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(next.out, kRestoring + "done\n");
            EXPECT_FALSE(fs::exists(dir / c.kept_after));
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / c.name), c.content));
        }
        // Comes after the finishing restore on purpose: straight after the cut the backup would
        // still hold its old content.
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"),
                                        restored ? c.save : c.backup));
        // Just these three names may be left, so neither a kept copy nor a temporary can hide.
        // They are sorted because the place of the player's file depends on its name.
        std::vector<std::string> names = {"GAME1.SGM", c.name.string(), "qlm_backup.bak"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(fixture::file_names(dir.path()), names);
    }
}

// A savegame whose name is as long as a name may be: the kept copy's name is cut to fit, and
// a restore by renames, cut off or not, still works; the copy is tied to the whole name.
TEST(ConsoleCommand, ASavegameOfTheLongestNameIsRestoredByRenames) {
    // 251 letters and the four characters of ".SGM" make 255, so a kept name that merely added
    // something to the savegame's name would be too long for the file system.
    const std::string long_name = std::string(251, 'g') + ".SGM";
    ASSERT_EQ(long_name.size(), 255u);
    fixture::TempDir dir;
    fixture::write_file(dir / long_name, refreshed(kOld));
    fixture::write_file(dir / "qlm_backup.bak", kOld);
    // Given the whole name, not a shortened one. The beginning of the name survives the cut, which
    // the check for 200 letters shows, so the player can still tell which savegame the copy
    // belongs to.
    const fs::path kept = kept_name(kOld, refreshed(kOld), 1, long_name);
    EXPECT_LE(kept.native().size(), 255u);
    EXPECT_TRUE(kept.string().starts_with(std::string(200, 'g'))) << kept;

    NoSwapFileSystem cut_off;
    // Step 3 is the move over the backup, so the savegame is restored already and the copy under
    // the shortened name holds what it was before.
    cut_off.fail_at = 3;
    const Answer first = run({"--restore", dir / long_name}, cut_off);
    EXPECT_EQ(first.status, 1) << first.out << first.err;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / kept), refreshed(kOld)));
    NoSwapFileSystem no_swap;
    // Swapping is forbidden here too, so this run ends the cut-off restore by a rename: the
    // savegame stays kOld and the backup becomes the refreshed content.
    const Answer next = run({"--restore", dir / long_name}, no_swap);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / long_name), kOld));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), refreshed(kOld)));
    NoSwapFileSystem again;
    // A third restore, not cut off, goes the other way through all the renames with the long name.
    // Savegame and backup are back at the contents they began with, and no third name is left in
    // the folder.
    const Answer back = run({"--restore", dir / long_name}, again);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / long_name), refreshed(kOld)));
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{long_name, "qlm_backup.bak"}));
}

// A restore that took away a copy of the savegame as it is, left by one cut off, and then
// failed, says so: the copy was a change, though it held nothing new.
TEST(ConsoleCommand, AFailureAfterALeftoverCopyWentSaysItWent) {
    // The leftover is taken away first and the restore refused afterwards, so the message has to
    // admit to a change in spite of the failure.
    fixture::TempDir dir;
    // A forced restore cut off before the savegame was written: its copy is the savegame's.
    fixture::write_file(dir / "GAME1.SGM", refreshed(kOld));
    fixture::write_file(dir / "qlm_backup.bak", kOtherParty);
    const fs::path kept = kept_name(kOtherParty, refreshed(kOld));
    fixture::write_file(dir / kept, refreshed(kOld));
    // Without --force the backup of another party is refused, which is the failure this test needs
    // after the leftover has gone.
    const Answer answer = run({"--restore", dir / "GAME1.SGM"});
    EXPECT_EQ(answer.status, 1) << answer.err;
    EXPECT_FALSE(fs::exists(dir / kept));
    // Makes a string of one quotation mark, to which the name and the rest of the sentence are
    // added.
    std::string said(1, '\'');
    said += kept.string();
    said +=
        "', a copy of the savegame as it is that a restore cut off had left, was removed: it held "
        "nothing new. Nothing else was changed.";
    EXPECT_NE(answer.err.find(said), std::string::npos) << answer.err;
    // The plain sentence would be untrue once the copy is gone. The search does not hit "Nothing
    // else was changed", as that has a word in between.
    EXPECT_EQ(answer.err.find("Nothing was changed"), std::string::npos) << answer.err;
}

#ifndef _WIN32
// Each file keeps its own mode through the swap; the backup has the savegame's, as a refresh
// gives it.
TEST(ConsoleCommand, RestoreKeepsTheSavegamesModeAndGivesItToTheBackup) {
    // In octal the backup has mode 644 in the first round and 660 in the second, while the
    // savegame has 604. Neither equals the savegame's, so the backup's mode must change in both
    // rounds, once by losing a right of the group and once by losing two and gaining one for
    // others.
    for (const fs::perms backup_mode : {fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read,
                                        fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write}) {
        fixture::TempDir dir;
        const fs::perms save_mode =
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
        fixture::write_file(dir / "GAME1.SGM", refreshed(kOld));
        fixture::write_file(dir / "qlm_backup.bak", kOld);
        // Set after the files are written, so the process's umask has no say in the modes.
        fs::permissions(dir / "GAME1.SGM", save_mode);
        fs::permissions(dir / "qlm_backup.bak", backup_mode);
        const Answer answer = run({"--restore", dir / "GAME1.SGM"});
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), kOld));
        // The contents have traded places but the modes have not: a swap of the bare files would
        // have brought the backup's mode along to the savegame.
        EXPECT_EQ(fs::status(dir / "GAME1.SGM").permissions(), save_mode);
        EXPECT_EQ(fs::status(dir / "qlm_backup.bak").permissions(), save_mode);
    }
}
#endif

#ifndef _WIN32
// Linked files trade places where they really lie; the links stay links.
TEST(ConsoleCommand, LinkedSavegameAndBackupAreRestoredWhereTheyLie) {
    // The real backup has another name than its link, so a restore that worked with the link's
    // name in the real folder would be noticed.
    fixture::TempDir dir;
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "real");
    fixture::write_file(dir / "real" / "GAME1.SGM", refreshed(kOld));
    fixture::write_file(dir / "real" / "kept.bak", kOld);
    fs::create_symlink(dir / "real" / "GAME1.SGM", dir / "game" / "GAME1.SGM");
    fs::create_symlink(dir / "real" / "kept.bak", dir / "game" / "qlm_backup.bak");
    const Answer answer = run({"--restore", dir / "game" / "GAME1.SGM"});
    EXPECT_EQ(answer.status, 0) << answer.err;
    // is_symlink looks at the link itself. This is needed beside the checks of the contents,
    // because a plain file renamed over the link would read correctly through that name while the
    // real file stayed old.
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "GAME1.SGM"));
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "qlm_backup.bak"));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "real" / "GAME1.SGM"), kOld));
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "real" / "kept.bak"), refreshed(kOld)));
    // The real folder must hold its two files and nothing else, so no temporary or kept copy stays
    // behind there.
    EXPECT_EQ(fixture::file_names(dir / "real"),
              (std::vector<std::string>{"GAME1.SGM", "kept.bak"}));
}
#endif

#ifndef _WIN32
// Another run, stopped, holds the folder's lock: a restore waits for it with a line that says
// so, and goes ahead once it is let go. (Not let go in time, the console's ten seconds: the
// fault tests, FolderLockInTheConsole.)
TEST(ConsoleCommand, ARestoreWaitsForTheFoldersLock) {
    // Counts the tries for the lock and otherwise behaves as usual. The counter is atomic because
    // the restore raises it in one thread while the other reads it.
    class CountingTries : public FileSystem {
      public:
        Result<platform::FolderLock> lock_folder(const platform::Folder& folder,
                                                 int wait_ms) override {
            // Raised before the call, so a try that finds the lock held is counted as well.
            ++tries;
            return FileSystem::lock_folder(folder, wait_ms);
        }
        std::atomic<int> tries = 0;
    };
    fixture::TempDir dir;
    fixture::write_file(dir / "GAME1.SGM", refreshed(kOld));
    fixture::write_file(dir / "qlm_backup.bak", kOld);
    fixture::StoppedHolder holder(dir.path());
    // Stops the test if the lock is not held, as the restore would then have nothing to wait for.
    ASSERT_TRUE(holder.holds());
    CountingTries files;
    // A second thread is needed because run does not return while it waits. Three tries mean that
    // the lock was found held and asked for again, so the lock cannot be let go before the restore
    // has met it. If the count is never reached, the holder is left alone and the checks below
    // fail.
    std::thread other([&] {
        // Let go once the restore has found the lock held and waited.
        if (fixture::wait_until([&] { return files.tries >= 3; })) {
            holder.end();
        }
    });
    const Answer answer = run({"--restore", dir / "GAME1.SGM"}, files);
    // Joined before the checks and before files and holder go out of scope, since the thread uses
    // both by reference.
    other.join();
    EXPECT_EQ(answer.status, 0) << answer.err;
    // The wait has a line and a "done" of its own, and the restore's usual line follows complete.
    EXPECT_EQ(answer.out, "waiting for another restore or refresh of the folder '" +
                              dir.path().filename().string() + "' to end ... done\n" + kRestoring +
                              "done\n");
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), kOld));
}
#endif

#ifdef __linux__
// A real full disk: the refresh finds no room for its two files; a restore needs no room where the
// two files trade places, and where the backup must first be given the savegame's mode, its failure
// changes nothing.
TEST(ConsoleCommandOnFullDisk, RestFailsCleanlyAndRestoreSwapsWithoutRoom) {
    fixture::TempDir dir;
    // Mounting is a right that an ordinary user lacks, so the test is skipped there rather than
    // failed. The reason is read from errno directly afterwards, before other calls can change it.
    if (!fixture::mount_small_tmpfs(dir.path(), "size=40k")) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    }
    // Declared after dir and therefore destroyed before it: the file system is unmounted first and
    // the folder removed after, also when a check ends the test early.
    const fixture::Unmount unmount{dir.path()};
    // A tmpfs gives out whole pages. With pages of 4 KB, 18000 bytes take five of them, or 20 KB,
    // so the savegame and a backup of the same length fill the 40 KB and leave the 0 KB free that
    // the message reports.
    const Bytes old = fixture::make_savegame(18000, fixture::kDefaultParty, 5);
    fixture::write_file(dir / "GAME1.SGM", old);
    fixture::write_file(dir / "qlm_backup.bak", fixture::make_savegame(18000));
    const Bytes previous = fixture::read_file(dir / "qlm_backup.bak");

    const Answer rested = run({"--rest", dir / "GAME1.SGM"});
    EXPECT_EQ(rested.status, 1);
    // The lack of room is found before anything is written, so the line says skipped and the old
    // backup is still whole.
    EXPECT_EQ(rested.out,
              "writing 'qlm_backup.bak' ... skipped, nothing was changed: not enough room on the "
              "disk of the folder '" +
                  dir.path().filename().string() + "': 48 KB needed, 0 KB free\n");
    EXPECT_TRUE(rested.err.starts_with("The savegame 'GAME1.SGM' cannot be refreshed:\n"))
        << rested.err;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), previous));

    // The full disk as a refresh left it, with room only for the two files.
    fixture::write_file(dir / "GAME1.SGM", refreshed(old));
    fixture::write_file(dir / "qlm_backup.bak", old);
    // The added right makes the backup's mode differ from the savegame's. The restore then has to
    // write the backup's file anew before the trade, and for that the disk has no room.
    fs::permissions(dir / "qlm_backup.bak", fs::perms::group_write, fs::perm_options::add);
    const Answer refused = run({"--restore", dir / "GAME1.SGM"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, kRestoring +
                               "failed: cannot write 'qlm_backup.bak': No space left "
                               "on device\n");
    // The refusal has to come before the trade: the savegame still holds the refreshed content and
    // the backup the old one, so the same restore can be tried again.
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));

    // With the added right gone the modes agree again. The two files can trade places as they are,
    // without a new file, so the restore succeeds on the same full disk.
    fs::permissions(dir / "qlm_backup.bak", fs::perms::group_write, fs::perm_options::remove);
    const Answer restored = run({"--restore", dir / "GAME1.SGM"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), refreshed(old)));
    // Counts for the three commands together: neither of the two failures nor the success may have
    // left a temporary, which on this disk would take up room.
    EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace qlm
