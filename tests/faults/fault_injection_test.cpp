// Injects an error, or a kill, into each system call the refresh makes, one at a time, through
// strace, and checks that no savegame and no backup is ever lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "fault_harness.hpp"
#include "platform/platform.hpp"
#include "refresh.hpp"
#include "run_command.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Call;
using fixture::Outcome;
using fixture::run;

// LeakSanitizer cannot work in a traced process, so a sanitized driver runs without it there.
const std::string kStrace = std::string("ASAN_OPTIONS=detect_leaks=0 ") + QLM_STRACE;
const std::string kDriver = QLM_REFRESH_DRIVER;
// The refresh of GAME1.SGM in folder, every sync held for the given microseconds.
std::string with_slow_syncs(const fs::path& folder, int microseconds) {
    return kStrace + " -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=" +
           std::to_string(microseconds) + " " + kDriver + " " + folder.string() + " GAME1.SGM";
}

class Faults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(QLM_STRACE)) {
            return;
        }
        old_save = fixture::make_savegame(17000, fixture::kDefaultParty, 21);
        old_backup = fixture::make_savegame(9000, fixture::kDefaultParty, 22);
        refreshed = fixture::as_refreshed(old_save);
    }

    void SetUp() override {
        if (!fs::exists(QLM_STRACE)) {
            GTEST_SKIP() << "strace is not installed: no fault injection";
        }
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the sanitizer runtime makes system calls of its own, so a call's "
                        "number differs between runs; the plain build runs these";
#endif
    }

    void lay_folder() {
        for (const auto& item : fs::directory_iterator(dir.path())) {
            fs::remove_all(item.path());
        }
        fixture::write_file(dir / "GAME1.SGM", old_save);
        fixture::write_file(dir / "qlm_backup.bak", old_backup);
    }

    std::string driver_command() const {
        return kDriver + " " + dir.path().string() + " GAME1.SGM " + (dir / ".marker").string();
    }

    // The calls the refresh itself makes, between the driver's two markers.
    std::vector<Call> refresh_calls() {
        lay_folder();
        const fs::path trace = dir.path().string() + ".trace";
        const Outcome traced = run(kStrace + " -o " + trace.string() + " " + driver_command());
        EXPECT_EQ(traced.exit_status, 0) << traced.output;
        const std::vector<Call> calls = fixture::calls_to_inject(trace);
        fs::remove(trace);
        return calls;
    }

    bool temporary_left() const {
        return !fixture::temporaries_in(dir.path()).empty();
    }

    // The savegame is old or refreshed, the backup is the old backup or the savegame as it
    // was, and a refreshed savegame always has its backup in place.
    void expect_nothing_lost(const std::string& what) {
        const Bytes save = fixture::read_file(dir / "GAME1.SGM");
        const Bytes backup = fixture::read_file(dir / "qlm_backup.bak");
        EXPECT_TRUE(fixture::same_bytes_as_either(save, old_save, refreshed))
            << what << ": the savegame is damaged";
        EXPECT_TRUE(fixture::same_bytes_as_either(backup, old_backup, old_save))
            << what << ": the backup is damaged";
        if (save == refreshed) {
            EXPECT_TRUE(fixture::same_bytes(backup, old_save))
                << what << ": refreshed without its backup";
        }
    }

    // After the fault is gone, the next refresh works and cleans up.
    void expect_next_refresh_works(const std::string& what) {
        const Bytes before = fixture::read_file(dir / "GAME1.SGM");
        const Outcome again = run(driver_command());
        EXPECT_EQ(again.exit_status, 0) << what << ": the refresh after the fault\n"
                                        << again.output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), refreshed)) << what;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), before))
            << what;
        EXPECT_FALSE(temporary_left()) << what << ": a temporary is left after the next refresh";
    }

    fixture::TempDir dir;
    static inline Bytes old_save;
    static inline Bytes old_backup;
    static inline Bytes refreshed;
};

TEST_F(Faults, EveryErrorInEveryCallIsReportedAndLosesNothing) {
    const std::vector<Call> calls = refresh_calls();
    ASSERT_GE(calls.size(), 20u) << "the trace did not show the refresh";
    int injected = 0;
    int reported = 0;
    std::vector<std::string> absorbed;
    for (const Call& call : calls) {
        for (const std::string& fault : fixture::faults_of(call)) {
            const std::string what = fault + " at " + call.text;
            lay_folder();
            const fs::path log = dir.path().string() + ".log";
            const Outcome faulty = run(kStrace + " -o " + log.string() + " -e trace=" + call.name +
                                       " -e inject=" + call.name + ":" + fault + ":when=" +
                                       std::to_string(call.occurrence) + " " + driver_command());
            std::ifstream in(log);
            const std::string trace((std::istreambuf_iterator<char>(in)), {});
            fs::remove(log);
            ASSERT_NE(trace.find("(INJECTED)"), std::string::npos) << what << ": nothing injected";
            ++injected;

            expect_nothing_lost(what);
            EXPECT_FALSE(temporary_left()) << what << ": a temporary was left";
            if (faulty.exit_status == 3) {
                ++reported;
                EXPECT_NE(faulty.output.find("message: Quellmoor | "), std::string::npos) << what;
                // The failing line is the last status line: a failed write, or a refusal
                // before the backup that wrote nothing.
                const auto last_line = faulty.output.rfind("line: ");
                EXPECT_TRUE(faulty.output.find("failed: ", last_line) != std::string::npos ||
                            faulty.output.find("skipped, nothing was changed: ", last_line) !=
                                std::string::npos)
                    << what << "\n"
                    << faulty.output.substr(last_line);
            } else {
                // A fault the refresh could shrug off must leave the perfect result.
                EXPECT_EQ(faulty.exit_status, 0) << what << "\n" << faulty.output;
                EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), refreshed))
                    << what;
                EXPECT_TRUE(
                    fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old_save))
                    << what;
                absorbed.push_back(what);
            }
            expect_next_refresh_works(what);
        }
    }
    for (const auto& a : absorbed) {
        std::printf("absorbed without harm: %s\n", a.c_str());
    }
    std::printf("faults injected: %d, reported: %d, absorbed without harm: %zu\n", injected,
                reported, absorbed.size());
}

TEST_F(Faults, KilledAtEveryCallLosesNothing) {
    const std::vector<Call> calls = refresh_calls();
    ASSERT_GE(calls.size(), 20u);
    int crashes = 0;
    for (const Call& call : calls) {
        const std::string what = "killed at " + call.text;
        lay_folder();
        const Outcome killed =
            run(kStrace + " -o /dev/null -e trace=" + call.name + " -e inject=" + call.name +
                ":signal=KILL:when=" + std::to_string(call.occurrence) + " " + driver_command());
        EXPECT_NE(killed.exit_status, 0) << what << ": the process was not killed";
        ++crashes;
        expect_nothing_lost(what);
        for (const auto& name : fixture::file_names(dir.path())) {
            if (name.starts_with(".qlm_")) {
                EXPECT_TRUE(platform::is_temporary_name(name)) << name;
                // Removed by a scan only once no refresh could still be writing it.
                fixture::make_old(dir / name);
            }
        }
        expect_next_refresh_works(what);
    }
    std::printf("crash points: %d\n", crashes);
}

// The game saves while the refresh waits for the disk: strace holds every sync of the refresh
// for a moment, and the test writes the savegame as soon as the refreshed copy lies in its
// temporary. The refresh must then leave the game's save alone.
TEST(WhileTheGameSaves, ASaveWrittenDuringTheSyncIsKept) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no fault injection";
    }
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 31);
    const Bytes save = fixture::make_savegame(17000, fixture::kDefaultParty, 32);
    const Bytes refreshed = fixture::as_refreshed(old);
    fixture::write_file(dir / "GAME1.SGM", old);

    fixture::Started refresh(with_slow_syncs(dir.path(), 500000));
    ASSERT_TRUE(refresh.running());
    bool saved = false;
    for (int waited = 0; waited < 20000 && !saved; ++waited) {
        for (const auto& name : fixture::file_names(dir.path())) {
            std::error_code ec;
            if (!platform::is_temporary_name(name) ||
                fs::file_size(dir / name, ec) != refreshed.size() || ec) {
                continue;
            }
            try {
                if (fixture::read_file(dir / name) != refreshed) {
                    continue;
                }
            } catch (const std::exception&) {
                continue;  // renamed or removed between the look and the read
            }
            fixture::write_file(dir / "GAME1.SGM", save);  // the game saves
            saved = true;
            break;
        }
        ::usleep(1000);
    }
    const auto [exit_status, output] = refresh.finish();
    ASSERT_TRUE(saved) << "the refreshed copy never showed while the refresh was held\n" << output;

    EXPECT_EQ(exit_status, 3) << output;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), save))
        << "the game's save was lost";
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
    EXPECT_NE(output.find("line: closing file ... failed: 'GAME1.SGM' was changed by another "
                          "program during the refresh\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("message: Quellmoor | "), std::string::npos) << output;
    EXPECT_EQ(fixture::temporaries_in(dir.path()), std::vector<std::string>{}) << "temporary left";
}

// A refresh of a linked savegame killed while its temporary lies beside the real file, in a
// folder no scan visits: the next refresh of it clears that away.
TEST(KilledLinkedRefresh, ItsTemporaryBesideTheRealFileIsRemovedByTheNextRefresh) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no fault injection";
    }
    fixture::TempDir dir;
    fs::create_directories(dir / "game" / "saves");
    fs::create_directories(dir / "real");
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 51);
    fixture::write_file(dir / "real" / "GAME1.SGM", old);
    fs::create_symlink(dir / "real" / "GAME1.SGM", dir / "game" / "GAME1.SGM");
    const std::string refresh = kDriver + " " + (dir / "game").string() + " GAME1.SGM";

    // The third sync is the refreshed copy's, beside the real file.
    const Outcome killed =
        run(kStrace + " -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when=3 " + refresh);
    EXPECT_NE(killed.exit_status, 0) << killed.output;
    const auto temporaries = [&] { return fixture::temporaries_in(dir / "real").size(); };
    ASSERT_EQ(temporaries(), 1u) << "the killed refresh left no temporary beside the real file";
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "real" / "GAME1.SGM"), old));
    for (const auto& name : fixture::temporaries_in(dir / "real")) {
        fixture::make_old(dir / "real" / name);
    }

    const Outcome again = run(refresh);
    EXPECT_EQ(again.exit_status, 0) << again.output;
    EXPECT_EQ(temporaries(), 0u) << "the leftover beside the real file is still there";
    EXPECT_EQ(fixture::file_names(dir / "real"), std::vector<std::string>{"GAME1.SGM"});
}

// The same for a linked backup: a refresh killed while the backup's temporary lies beside the
// file the link leads to leaves it there, and the next refresh, or the next restore, that goes
// ahead clears it away (the same rule as beside a linked savegame).
TEST(KilledRefreshOfALinkedBackup, ItsTemporaryIsRemovedByTheNextRefreshOrRestore) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no fault injection";
    }
    fixture::TempDir dir;
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "backups");
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 52);
    fixture::write_file(dir / "game" / "GAME1.SGM", old);
    fixture::write_file(dir / "backups" / "GAME1.bak", fixture::make_savegame(17000));
    fs::create_symlink(dir / "backups" / "GAME1.bak", dir / "game" / "qlm_backup.bak");
    const std::string refresh = kDriver + " " + (dir / "game").string() + " GAME1.SGM";
    const std::string restore = std::string(QLM_CONSOLE_DRIVER) + " " + (dir / ".marker").string() +
                                " --restore " + (dir / "game" / "GAME1.SGM").string();
    const auto temporaries = [&] { return fixture::temporaries_in(dir / "backups"); };
    // The first sync is the backup's temporary's, beside the file the link leads to.
    const auto killed_at_the_backup = [&](const std::string& what) {
        const Outcome killed = run(
            kStrace + " -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when=1 " + refresh);
        EXPECT_NE(killed.exit_status, 0) << what << killed.output;
        ASSERT_EQ(temporaries().size(), 1u) << what << ": the kill left no temporary there";
        for (const auto& name : temporaries()) {
            fixture::make_old(dir / "backups" / name);
        }
    };

    killed_at_the_backup("before the refresh");
    const Outcome refreshed = run(refresh);
    EXPECT_EQ(refreshed.exit_status, 0) << refreshed.output;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "left after the refresh";
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "backups" / "GAME1.bak"), old));

    killed_at_the_backup("before the restore");
    const Outcome restored = run(restore);
    EXPECT_EQ(restored.exit_status, 0) << restored.output;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "left after the restore";
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "game" / "GAME1.SGM"), old));
    EXPECT_EQ(fixture::file_names(dir / "backups"), std::vector<std::string>{"GAME1.bak"});
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "qlm_backup.bak"));
}

// A second window scans the folder while the first one's refresh waits for the disk: every
// scan removes leftovers, but never the temporary a running refresh is writing.
TEST(TwoWindows, AScanMeanwhileLeavesTheRunningRefreshAlone) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no fault injection";
    }
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 41);
    const Bytes old_backup = fixture::make_savegame(9000, fixture::kDefaultParty, 42);
    const Bytes refreshed = fixture::as_refreshed(old);
    fixture::write_file(dir / "GAME1.SGM", old);
    fixture::write_file(dir / "qlm_backup.bak", old_backup);

    fixture::Started refresh(with_slow_syncs(dir.path(), 300000));
    ASSERT_TRUE(refresh.running());
    // The other window: a scan (with its cleanup) every few milliseconds, while the refresh
    // runs, and a leftover of a killed run for it to remove.
    std::set<std::string> held;
    int scans = 0;
    const platform::Folder folder = fixture::hold(dir.path());
    for (int waited = 0; waited < 3000; ++waited) {
        fixture::write_file(dir / ".qlm_dead01.tmp", old);
        fixture::make_old(dir / ".qlm_dead01.tmp");
        for (const auto& name : fixture::file_names(dir.path())) {
            if (platform::is_temporary_name(name) && name != ".qlm_dead01.tmp") {
                held.insert(name);
                // Looking as old as a leftover, it is still kept: its writer holds its lock.
                std::error_code ec;
                fs::last_write_time(dir / name,
                                    fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
            }
        }
        platform::remove_stale_temporaries(folder);
        ++scans;
        EXPECT_FALSE(fs::exists(dir / ".qlm_dead01.tmp")) << "a leftover was kept";
        if (fixture::read_file(dir / "GAME1.SGM") == refreshed) {
            break;
        }
        ::usleep(2000);
    }
    const auto [exit_status, output] = refresh.finish();

    EXPECT_GE(held.size(), 2u) << "the scans never met the refresh's temporaries";
    EXPECT_EQ(exit_status, 0) << output;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), refreshed)) << output;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
    std::printf("scans during the refresh: %d, temporaries met: %zu\n", scans, held.size());
}

}  // namespace
}  // namespace qlm
