// Injects an error, or a kill, into each system call a restore makes, one at a time, through
// strace: each file is always wholly old or wholly new, and the two never hold the same
// content, since they trade places in one step. Where no such step is to be had (the swap
// refused as a FAT file system refuses it, and FAT, exFAT and NTFS through FUSE), the restore
// is made of renames: the one state allowed in between is both holding the backup's content
// while the savegame's lies under the kept name, and the next restore finishes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>

#include "fault_harness.hpp"
#include "held_lock.hpp"
#include "mounted.hpp"
#include "party/kept_copy.hpp"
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

const std::string kStrace = std::string("ASAN_OPTIONS=detect_leaks=0 ") + QLM_STRACE;
const std::string kDriver = QLM_CONSOLE_DRIVER;
// The swap refused, as a file system without it answers.
const std::string kNoSwap = " -e inject=renameat2:error=EINVAL";

struct Variant {
    std::string title;
    bool backup_mode_differs;  // the backup is first given the savegame's mode
    bool no_swap;
    const fixture::Kind* kind = nullptr;  // a file system mounted for it; else the test's own

    friend void PrintTo(const Variant& v, std::ostream* out) { *out << v.title; }
};

class RestoreFaults : public ::testing::TestWithParam<Variant> {
  protected:
    void SetUp() override {
        if (!fs::exists(QLM_STRACE)) {
            GTEST_SKIP() << "strace is not installed: no fault injection";
        }
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the sanitizer runtime makes system calls of its own, so a call's "
                        "number differs between runs; the plain build runs these";
#endif
        old = fixture::make_savegame(17000, fixture::kDefaultParty, 61);
        refreshed = fixture::as_refreshed(old);
        tagged_kept =
            party::kept_name("GAME1.SGM", party::kept_tag("GAME1.SGM", old, refreshed), 1).string();
        folder = dir.path() / "game";
        if (GetParam().kind != nullptr) {
            mounted = std::make_unique<fixture::MountedFileSystem>(*GetParam().kind, dir.path());
            if (!mounted->mounted()) {
                if (mounted->missing_tool && fixture::tools_required()) {
                    FAIL() << mounted->problem;
                }
                GTEST_SKIP() << mounted->problem;
            }
            folder = mounted->folder();
        }
        fs::create_directories(folder);
    }

    // As a refresh leaves the folder: the savegame refreshed, the backup its old content.
    void lay_folder() {
        for (const auto& item : fs::directory_iterator(folder)) {
            fs::remove_all(item.path());
        }
        fixture::write_file(folder / "GAME1.SGM", refreshed);
        fixture::write_file(folder / "qlm_backup.bak", old);
        std::error_code ec;  // FAT through FUSE refuses any mode
        fs::permissions(folder / "GAME1.SGM", fs::perms(0644), ec);
        fs::permissions(folder / "qlm_backup.bak",
                        fs::perms(GetParam().backup_mode_differs ? 0600 : 0644), ec);
    }

    // The calls strace traces; the swap is refused in it where the variant asks (strace
    // injects only into the calls it traces).
    std::string trace_option(const std::string& calls) const {
        return " -e trace=" + calls + (GetParam().no_swap ? ",renameat2" + kNoSwap : "");
    }
    // The whole process traced, the swap refused where the variant asks.
    std::string full_trace_option() const {
        return GetParam().no_swap ? kNoSwap : "";
    }

    // The command, its standard error kept apart: the output is the status lines alone.
    std::string restore_command(const std::string& traced_by = "") const {
        return "{ " + traced_by + kDriver + " " + (dir / ".marker").string() + " --restore " +
               (folder / "GAME1.SGM").string() + " 2>" + dir.path().string() + ".err; }";
    }

    std::vector<Call> restore_calls() {
        lay_folder();
        const fs::path trace = dir.path().string() + ".trace";
        const Outcome traced =
            run(restore_command(kStrace + " -o " + trace.string() + full_trace_option() + " "));
        EXPECT_EQ(traced.exit_status, 0) << traced.output;
        std::vector<Call> calls = fixture::calls_to_inject(trace);
        // The refused swap is the fault of this variant, not one to add to it.
        if (GetParam().no_swap) {
            std::erase_if(calls, [](const Call& call) { return call.name == "renameat2"; });
        }
        fs::remove(trace);
        return calls;
    }

    bool without_swap() const {
        return GetParam().no_swap || GetParam().kind != nullptr;
    }

    // Each file old or new; the two the same only without a swap, and then both the backup's
    // content, the savegame's kept under a name of its own that no cleanup removes.
    void expect_nothing_lost(const std::string& what) {
        const Bytes save = fixture::read_file(folder / "GAME1.SGM");
        const Bytes backup = fixture::read_file(folder / "qlm_backup.bak");
        EXPECT_TRUE(fixture::same_bytes_as_either(save, old, refreshed))
            << what << ": the savegame is damaged";
        EXPECT_TRUE(fixture::same_bytes_as_either(backup, old, refreshed))
            << what << ": the backup is damaged";
        const std::vector<std::string> copies = kept_copies();
        for (const std::string& name : copies) {
            EXPECT_TRUE(without_swap()) << what << ": a kept copy beside a swap";
            EXPECT_EQ(name, tagged_kept) << what << ": not the name its tag gives";
            const Bytes kept = fixture::read_file(folder / name);
            EXPECT_TRUE(fixture::same_bytes(kept, refreshed))
                << what << ": the kept copy is not the savegame's";
        }
        if (save == backup) {
            EXPECT_TRUE(without_swap()) << what << ": both hold the same content";
            ASSERT_EQ(copies.size(), 1u) << what << ": the savegame's content is under no name";
            ++both_the_same;
        }
    }

    // Whatever a fault left, the next restore (without faults) takes it to the other state; a
    // restore cut off between its renames it finishes.
    void expect_next_restore_works(const std::string& what) {
        const Bytes save = fixture::read_file(folder / "GAME1.SGM");
        const Bytes backup = fixture::read_file(folder / "qlm_backup.bak");
        const bool cut_off = save == backup;
        const Outcome again = run(restore_command());
        EXPECT_EQ(again.exit_status, 0) << what << ": the restore after the fault\n"
                                        << again.output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), backup)) << what;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"),
                                        cut_off ? refreshed : save))
            << what;
        EXPECT_EQ(kept_copies(), std::vector<std::string>{})
            << what << ": the kept copy is still there";
        EXPECT_EQ(fixture::temporaries_in(folder), std::vector<std::string>{})
            << what << ": a temporary is left after the next restore";
    }

    // The copies of the savegame's content a restore by renames keeps beside the backup: its
    // name and ".qlm_old", with the tag of the restore that made it between them.
    std::vector<std::string> kept_copies() const {
        std::vector<std::string> copies;
        for (const std::string& name : fixture::file_names(folder)) {
            if (name.starts_with("GAME1.SGM.") && name.ends_with(".qlm_old")) {
                copies.push_back(name);
            }
        }
        return copies;
    }

    // Made from the pair as a refresh leaves it: the savegame refreshed, the backup its old
    // content.
    std::string tagged_kept;
    fixture::TempDir dir;
    // The restore's standard error is kept beside the folder, out of the listing; it goes with
    // the test.
    struct RemoveErr {
        const fixture::TempDir& dir;
        ~RemoveErr() {
            std::error_code ec;
            fs::remove(dir.path().string() + ".err", ec);
        }
    } const remove_err{dir};
    std::unique_ptr<fixture::MountedFileSystem> mounted;
    fs::path folder;
    Bytes old;
    Bytes refreshed;
    int both_the_same = 0;
};

TEST_P(RestoreFaults, EveryErrorInEveryCallIsReportedAndLosesNothing) {
    const std::vector<Call> calls = restore_calls();
    ASSERT_GE(calls.size(), 10u) << "the trace did not show the restore";
    int injected = 0;
    int reported = 0;
    std::vector<std::string> absorbed;
    for (const Call& call : calls) {
        for (const std::string& fault : fixture::faults_of(call)) {
            const std::string what = fault + " at " + call.text;
            lay_folder();
            const fs::path log = dir.path().string() + ".log";
            const Outcome faulty =
                run(restore_command(kStrace + " -o " + log.string() + trace_option(call.name) +
                                    " -e inject=" + call.name + ":" + fault +
                                    ":when=" + std::to_string(call.occurrence) + " "));
            std::ifstream in(log);
            const std::string trace((std::istreambuf_iterator<char>(in)), {});
            fs::remove(log);
            ASSERT_NE(trace.find("(INJECTED)"), std::string::npos) << what << ": nothing injected";
            ++injected;

            expect_nothing_lost(what);
            // A removal that failed once is tried again: no temporary stays.
            EXPECT_EQ(fixture::temporaries_in(folder), std::vector<std::string>{})
                << what << ": a temporary was left";
            std::ifstream err_in(dir.path().string() + ".err");
            const std::string err((std::istreambuf_iterator<char>(err_in)), {});
            if (faulty.exit_status == 1) {
                ++reported;
                // One status line, ending in the failure; the message on standard error.
                EXPECT_TRUE(faulty.output.starts_with(
                    "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... failed: "))
                    << what << "\n"
                    << faulty.output;
                EXPECT_EQ(std::count(faulty.output.begin(), faulty.output.end(), '\n'), 1)
                    << what << "\n"
                    << faulty.output;
                EXPECT_FALSE(err.empty()) << what;
            } else {
                EXPECT_EQ(faulty.exit_status, 0) << what << "\n" << faulty.output << err;
                EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), old))
                    << what;
                EXPECT_TRUE(
                    fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"), refreshed))
                    << what;
                absorbed.push_back(what);
            }
            expect_next_restore_works(what);
        }
    }
    for (const auto& a : absorbed) {
        std::printf("absorbed without harm: %s\n", a.c_str());
    }
    std::printf(
        "%s: faults injected: %d, reported: %d, absorbed without harm: %zu, restored in "
        "part (the savegame's content under the kept name): %d\n",
        GetParam().title.c_str(), injected, reported, absorbed.size(), both_the_same);
}

TEST_P(RestoreFaults, KilledAtEveryCallLosesNothing) {
    const std::vector<Call> calls = restore_calls();
    ASSERT_GE(calls.size(), 10u);
    int crashes = 0;
    for (const Call& call : calls) {
        const std::string what = "killed at " + call.text;
        lay_folder();
        const Outcome killed = run(restore_command(
            kStrace + " -o /dev/null" + trace_option(call.name) + " -e inject=" + call.name +
            ":signal=KILL:when=" + std::to_string(call.occurrence) + " "));
        // strace ends as its program did: by the signal, which the shell reports as 128 + 9.
        EXPECT_TRUE(killed.exit_status == -1 || killed.exit_status == 128 + 9)
            << what << ": the process was not killed (" << killed.exit_status << ")\n"
            << killed.output;
        ++crashes;
        expect_nothing_lost(what);
        // A killed run's leftover goes once no run could still be writing it.
        for (const auto& name : fixture::temporaries_in(folder)) {
            fixture::make_old(folder / name);
        }
        expect_next_restore_works(what);
    }
    std::printf(
        "%s: crash points: %d, cut off between the renames (the savegame's content "
        "under the kept name): %d, calls: %s\n",
        GetParam().title.c_str(), crashes, both_the_same, fixture::call_names(calls).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreFaults,
    ::testing::Values(Variant{"Swap", false, false},
                      Variant{"BackupGivenTheModeFirst", true, false},
                      Variant{"NoSwap", false, true},
                      Variant{"Fat", false, false, &fixture::kFileSystemKinds[0]},
                      Variant{"Exfat", false, false, &fixture::kFileSystemKinds[1]},
                      Variant{"Ntfs", false, false, &fixture::kFileSystemKinds[2]}),
    [](const auto& info) { return info.param.title; });

// Two restores of the same savegame at once, where no swap exists: the second waits for the
// first by the folder's lock, so each "done" is true and the pair ends as it began, after two
// whole restores; read meanwhile, the second would have found the pair half traded.
TEST(TwoRestores, AtOnceTheSecondWaitsForTheFirst) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no way to hold the first restore";
    }
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 62);
    fixture::write_file(dir / "GAME1.SGM", fixture::as_refreshed(old));
    fixture::write_file(dir / "qlm_backup.bak", old);
    const auto restore = [&](const std::string& held) {
        return kStrace + " -o /dev/null -e trace=renameat2,fsync" + kNoSwap + held + " " + kDriver +
               " " + (dir / ".marker").string() + " --restore " + (dir / "GAME1.SGM").string();
    };
    fixture::Started first(restore(" -e inject=fsync:delay_enter=300000"));
    ASSERT_TRUE(first.running());
    // Until the first holds the folder's lock.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
        ::flock(folder, LOCK_UN);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first restore never locked";
        ::usleep(2000);
    }
    ::close(folder);
    const Outcome second = run(restore(""));
    const Outcome first_end = first.finish();
    const std::string line = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done\n";
    EXPECT_EQ(first_end.exit_status, 0) << first_end.output;
    EXPECT_EQ(first_end.output, line);
    EXPECT_EQ(second.exit_status, 0) << second.output;
    EXPECT_EQ(second.output, "waiting for another restore or refresh of the folder '" +
                                 dir.path().filename().string() + "' to end ... done\n" + line);
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
}

// Until another process holds the lock of folder, or ten seconds have passed.
bool locked_by_another(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = fixture::wait_until([&] {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return false;
        }
        return true;
    });
    ::close(fd);
    return held;
}

// Folder X holds links to the pair in Y. A restore in Y, held at its swap, and one in X: the
// one in X writes in Y and so waits for Y's lock, then takes the first one back. Each "done"
// is true, the pair ends as it began, and the savegame keeps its mode (read meanwhile, the
// second restore traded the pair under the first, and the savegame became owner-only).
TEST(TwoRestores, ThroughALinkAndBesideItTheSecondWaitsForTheFirst) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no way to hold the first restore";
    }
    fixture::TempDir dir;
    fs::create_directory(dir / "X");
    fs::create_directory(dir / "Y");
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 63);
    fixture::write_file(dir / "Y" / "GAME1.SGM", fixture::as_refreshed(old));
    fixture::write_file(dir / "Y" / "qlm_backup.bak", old);
    fs::permissions(dir / "Y" / "GAME1.SGM", fs::perms(0644));
    fs::permissions(dir / "Y" / "qlm_backup.bak", fs::perms(0644));
    for (const char* name : {"GAME1.SGM", "qlm_backup.bak"}) {
        fs::create_symlink(dir / "Y" / name, dir / "X" / name);
    }
    const auto restore = [&](const char* in, const std::string& held) {
        return kStrace + " -o /dev/null -e trace=renameat2" + held + " " + kDriver + " " +
               (dir / ".marker").string() + " --restore " + (dir / in / "GAME1.SGM").string();
    };
    fixture::Started first(restore("Y", " -e inject=renameat2:delay_enter=500000"));
    ASSERT_TRUE(first.running());
    ASSERT_TRUE(locked_by_another(dir / "Y"));
    const Outcome second = run(restore("X", ""));
    const Outcome first_end = first.finish();
    const std::string line = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done\n";
    EXPECT_EQ(first_end.exit_status, 0) << first_end.output;
    EXPECT_EQ(first_end.output, line);
    EXPECT_EQ(second.exit_status, 0) << second.output;
    EXPECT_EQ(second.output,
              "waiting for another restore or refresh of the folder 'Y' to end ... done\n" + line);
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "Y" / "GAME1.SGM"),
                                    fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "Y" / "qlm_backup.bak"), old));
    EXPECT_EQ(fs::status(dir / "Y" / "GAME1.SGM").permissions(), fs::perms(0644));
    EXPECT_EQ(fixture::file_names(dir / "Y"),
              (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
}

// The console's own wait, as a start script meets it: another run, stopped, holds the folder;
// a --rest and a --restore started meanwhile each say what they wait for, sleep ten seconds
// in all, and then refuse with nothing changed.
TEST(FolderLockInTheConsole, NotLetGoWithinTenSecondsRestAndRestoreRefuse) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 64);
    fixture::write_file(dir / "GAME1.SGM", fixture::as_refreshed(old));
    fixture::write_file(dir / "qlm_backup.bak", old);
    fixture::StoppedHolder holder(dir.path());
    ASSERT_TRUE(holder.holds());
    const auto command = [&](const char* action) {
        return kDriver + " " + (dir / ".marker").string() + " " + action + " " +
               (dir / "GAME1.SGM").string();
    };
    const auto started = std::chrono::steady_clock::now();
    fixture::Started rest(command("--rest"));
    const Outcome restored = run(command("--restore"));
    const Outcome rested = rest.finish();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const std::string folder = dir.path().filename().string();
    const std::string waiting = "waiting for another restore or refresh of the folder '" + folder +
                                "' to end ... still running after 10 seconds\n";
    const std::string reason =
        "another restore or refresh of the folder '" + folder + "' is still running";
    EXPECT_EQ(rested.exit_status, 1);
    EXPECT_TRUE(rested.output.starts_with(waiting +
                                          "writing 'qlm_backup.bak' ... skipped, "
                                          "nothing was changed: " +
                                          reason + "\n"))
        << rested.output;
    EXPECT_EQ(restored.exit_status, 1);
    EXPECT_TRUE(restored.output.starts_with(
        waiting + "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... failed: " + reason + "\n"))
        << restored.output;
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
}

}  // namespace
}  // namespace qlm
