// The folder's lock: held for the file work alone, never while a message waits for the player;
// waited for through the Ui, which a window fills with its own events and the player may end;
// and taken in every folder whose files are written, wherever the names lie.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "held_lock.hpp"
#include "party/fill_up.hpp"
#include "party/restore.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refreshed_lines.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

const std::string kBackupLine = "writing 'qlm_backup.bak' ... ";
const std::string kRestoring = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... ";

std::string waiting_line(const fs::path& folder) {
    return "waiting for another restore or refresh of the folder '" + folder.filename().string() +
           "' to end ... ";
}

// The player's side: what a RecordingUi keeps, whether the locks of the watched folders were
// free while each message waited, and the waits, which take no time here and end as told.
class WatchingUi : public fixture::RecordingUi {
  public:
    void message(std::string_view text, std::string_view caption) override {
        free_at_message.push_back(std::all_of(watched.begin(), watched.end(), fixture::lock_free));
        RecordingUi::message(text, caption);
    }
    bool wait_a_little(int ms) override {
        waits.push_back(ms);
        return on_wait(static_cast<int>(waits.size()));
    }
    void done_waiting() override { ++waits_ended; }

    int waited() const { return std::accumulate(waits.begin(), waits.end(), 0); }

    std::vector<fs::path> watched;
    std::vector<bool> free_at_message;
    std::vector<int> waits;
    int waits_ended = 0;
    std::function<bool(int)> on_wait = [](int) { return true; };
};

enum class Action { rest, restore };

void act(Action action, const fs::path& folder, Ui& ui, FileSystem& files) {
    auto held = platform::open_folder(folder);
    ASSERT_TRUE(held);
    const Selection selection{"GAME1.SGM", folder};
    if (action == Action::rest) {
        fill_up(held.value(), selection, files, ui);
    } else {
        restore(held.value(), selection, files, ui, false);
    }
}

// A replace that fails with ENOSPC for one name, as a disk that fills meanwhile does.
class FailingReplace : public FileSystem {
  public:
    explicit FailingReplace(std::string name) : name_(std::move(name)) {}
    platform::Replaced replace_file(const platform::Folder& folder, const fs::path& name,
                                    std::span<const std::uint8_t> bytes,
                                    const platform::FileContent& model, platform::ReplaceMode mode,
                                    platform::Trial trial) override {
        if (name == name_) {
            return platform::ReplaceFailure{
                Failure{Operation::write_file, Cause::no_space, ENOSPC, name}};
        }
        return FileSystem::replace_file(folder, name, bytes, model, mode, std::move(trial));
    }

  private:
    std::string name_;
};

// Every refusal and failure a message tells: the folders' locks are let go before the message
// waits for OK, so that a restore or a start script's --rest meanwhile is not kept waiting and
// then told, untruly, that another one is still running.
TEST(FolderLock, NoMessageWaitsWithTheLockHeld) {
    const Bytes old = fixture::make_savegame(9000, fixture::kDefaultParty, 4);
    struct Case {
        const char* title;
        Action action;
        std::function<void(const fs::path& names, const fs::path& files)> set_up;
        const char* failing = "";  // the name whose replace fails
        bool linked = false;       // the pair lies in another folder, linked
    };
    const auto pair = [&](const Bytes& savegame, const Bytes& backup) {
        return [=](const fs::path&, const fs::path& in) {
            fixture::write_file(in / "GAME1.SGM", savegame);
            fixture::write_file(in / "qlm_backup.bak", backup);
        };
    };
    const Case cases[] = {
        {"a read-only savegame", Action::rest,
         [&](const fs::path&, const fs::path& in) {
             fixture::write_file(in / "GAME1.SGM", old);
             fs::permissions(in / "GAME1.SGM", fs::perms::owner_read);
         }},
#ifndef _WIN32
        {"a linked read-only savegame", Action::rest,
         [&](const fs::path&, const fs::path& in) {
             fixture::write_file(in / "GAME1.SGM", old);
             fs::permissions(in / "GAME1.SGM", fs::perms::owner_read);
         },
         "", true},
#endif
        {"a savegame too short", Action::rest,
         [&](const fs::path&, const fs::path& in) {
             fixture::write_file(in / "GAME1.SGM", Bytes(3599, 1));
         }},
        {"the backup's write fails", Action::rest, pair(old, old), "qlm_backup.bak"},
        {"the savegame's write fails", Action::rest, pair(old, old), "GAME1.SGM"},
        {"no backup to restore", Action::restore,
         [&](const fs::path&, const fs::path& in) { fixture::write_file(in / "GAME1.SGM", old); }},
        {"the backup of another savegame", Action::restore,
         pair(old, fixture::make_savegame(9000, {"A", "B", "C", "D", "E", "F"}, 5))},
#ifndef _WIN32
        {"a linked restore's write fails", Action::restore, pair(fixture::as_refreshed(old), old),
         "GAME1.SGM", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        fs::create_directory(dir / "names");
        const fs::path names = dir / "names";
        const fs::path in = c.linked ? dir / "real" : names;
        fs::create_directories(in);
        c.set_up(names, in);
        if (c.linked) {
            for (const char* name : {"GAME1.SGM", "qlm_backup.bak"}) {
                if (fs::exists(in / name)) {
                    fs::create_symlink(in / name, names / name);
                }
            }
        }
        WatchingUi ui;
        ui.watched = {names, in};
        FailingReplace files(c.failing);
        act(c.action, names, ui, files);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.free_at_message, std::vector<bool>{true});
        EXPECT_TRUE(ui.waits.empty());
    }
}

// A stopped run holds the folder: the refresh and the restore each wait with a status line
// that says so, in pauses that grow from 50 ms to a second, ten seconds in all, then refuse
// with nothing changed. Let go meanwhile, they go ahead; the wait ended by the player (the
// window closed), they stop at once with nothing changed and no message.
TEST(FolderLock, AHeldFolderIsWaitedForThroughTheUi) {
    const Bytes old = fixture::make_savegame(9000, fixture::kDefaultParty, 6);
    for (const Action action : {Action::rest, Action::restore}) {
        SCOPED_TRACE(action == Action::rest ? "rest" : "restore");
        const Bytes savegame = action == Action::rest ? old : fixture::as_refreshed(old);
        const std::string first_line = action == Action::rest ? kBackupLine : kRestoring;
        for (const char* ending : {"time's up", "let go", "window closed"}) {
            SCOPED_TRACE(ending);
            fixture::TempDir dir;
            fixture::write_file(dir / "GAME1.SGM", savegame);
            fixture::write_file(dir / "qlm_backup.bak", old);
            fixture::FolderHolder holder(dir.path());
            ASSERT_TRUE(holder.holds());
            WatchingUi ui;
            const std::string which = ending;
            ui.on_wait = [&](int count) {
                if (which == "let go" && count == 3) {
                    holder.end();
                }
                return !(which == "window closed" && count == 3);
            };
            FileSystem files;
            act(action, dir.path(), ui, files);
            ASSERT_FALSE(ui.lines.empty());
            EXPECT_EQ(ui.waits_ended, 1);
            const Bytes after = fixture::read_file(dir / "GAME1.SGM");
            if (which == "time's up") {
                EXPECT_EQ(ui.waited(), 10'000);
                EXPECT_EQ(ui.waits.front(), 50);
                EXPECT_TRUE(std::is_sorted(ui.waits.begin(), ui.waits.end() - 1));
                EXPECT_EQ(*std::max_element(ui.waits.begin(), ui.waits.end()), 1000);
                const std::string reason = "another restore or refresh of the folder '" +
                                           dir.path().filename().string() + "' is still running";
                EXPECT_EQ(ui.lines,
                          (std::vector<std::string>{
                              waiting_line(dir.path()) + "still running after 10 seconds",
                              first_line +
                                  (action == Action::rest ? "skipped, nothing was changed: "
                                                          : "failed: ") +
                                  reason}));
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_NE(ui.messages[0].text.find(reason), std::string::npos);
                EXPECT_EQ(after, savegame);
                EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
            } else if (which == "let go") {
                EXPECT_EQ(ui.waits.size(), 3u);
                EXPECT_EQ(ui.lines.front(), waiting_line(dir.path()) + "done");
                EXPECT_TRUE(ui.messages.empty());
                EXPECT_EQ(after, action == Action::rest ? fixture::as_refreshed(old) : old);
                if (action == Action::rest) {
                    std::vector<std::string> lines = fixture::refreshed_lines();
                    lines.insert(lines.begin(), waiting_line(dir.path()) + "done");
                    EXPECT_EQ(ui.lines, lines);
                }
            } else {
                EXPECT_EQ(ui.waits.size(), 3u);
                EXPECT_EQ(ui.lines,
                          std::vector<std::string>{waiting_line(dir.path()) + "given up"});
                EXPECT_TRUE(ui.messages.empty());
                EXPECT_EQ(after, savegame);
                EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old));
            }
            EXPECT_EQ(fixture::file_names(dir.path()),
                      (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
        }
    }
}

#ifndef _WIN32
mode_t mode_of(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

// Folder X holds links to the pair in Y (or only the backup's link into Z): a refresh or
// restore in X writes in Y (and Z) too, and so holds their locks as well, and a run in Y
// waits for it as for one in Y. A link to a file beside it is the same folder, locked once.
TEST(FolderLock, EveryFolderWrittenInIsLocked) {
    const Bytes old = fixture::make_savegame(9000, fixture::kDefaultParty, 8);
    struct Case {
        const char* title;
        const char* savegame_in;  // the folder the savegame lies in: X, Y or Z
        const char* backup_in;
        const char* held;  // the folder another run holds
    };
    const Case cases[] = {
        {"the pair in Y, Y held", "Y", "Y", "Y"},
        {"the savegame in Y, Y held", "Y", "X", "Y"},
        {"the backup in Z, Z held", "X", "Z", "Z"},
        {"the savegame in Y, the backup in Z, Z held", "Y", "Z", "Z"},
    };
    for (const Action action : {Action::rest, Action::restore}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(action == Action::rest ? "rest: " : "restore: ") + c.title);
            fixture::TempDir dir;
            for (const char* f : {"X", "Y", "Z"}) {
                fs::create_directory(dir / f);
            }
            const Bytes savegame = action == Action::rest ? old : fixture::as_refreshed(old);
            const auto place = [&](const char* name, const char* in, const Bytes& bytes) {
                fixture::write_file(dir / in / name, bytes);
                if (std::string(in) != "X") {
                    fs::create_symlink(dir / in / name, dir / "X" / name);
                }
            };
            place("GAME1.SGM", c.savegame_in, savegame);
            place("qlm_backup.bak", c.backup_in, old);
            fixture::FolderHolder holder(dir / c.held);
            ASSERT_TRUE(holder.holds());
            WatchingUi ui;
            FileSystem files;
            act(action, dir / "X", ui, files);
            EXPECT_EQ(ui.waited(), 10'000);
            ASSERT_FALSE(ui.lines.empty());
            EXPECT_EQ(ui.lines.front(),
                      waiting_line(dir / c.held) + "still running after 10 seconds");
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / c.savegame_in / "GAME1.SGM"),
                                            savegame));
            EXPECT_TRUE(
                fixture::same_bytes(fixture::read_file(dir / c.backup_in / "qlm_backup.bak"), old));
        }
    }

    // A link to the savegame beside it, by a path of its own: no wait for itself.
    fixture::TempDir dir;
    fs::create_directory(dir / "X");
    fixture::write_file(dir / "X" / "real.sgm", old);
    fs::create_symlink("../X/real.sgm", dir / "X" / "GAME1.SGM");
    WatchingUi ui;
    FileSystem files;
    act(Action::rest, dir / "X", ui, files);
    EXPECT_TRUE(ui.waits.empty());
    EXPECT_EQ(ui.lines, fixture::refreshed_lines());
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "X" / "real.sgm"),
                                    fixture::as_refreshed(old)));
}

// A restore in X (the pair in Y, linked) and one in Y, one after the other as their locks
// order them: each takes the other back, so the pair ends as it began, and the savegame keeps
// its mode throughout (the backup, a copy written through a link, is its owner's alone).
TEST(FolderLock, RestoresThroughLinksAndBesideThemKeepTheSavegamesMode) {
    const Bytes old = fixture::make_savegame(9000, fixture::kDefaultParty, 9);
    fixture::TempDir dir;
    fs::create_directory(dir / "X");
    fs::create_directory(dir / "Y");
    fixture::write_file(dir / "Y" / "GAME1.SGM", fixture::as_refreshed(old));
    fixture::write_file(dir / "Y" / "qlm_backup.bak", old);
    ::chmod((dir / "Y" / "GAME1.SGM").c_str(), 0644);
    fs::create_symlink(dir / "Y" / "GAME1.SGM", dir / "X" / "GAME1.SGM");
    fs::create_symlink(dir / "Y" / "qlm_backup.bak", dir / "X" / "qlm_backup.bak");
    FileSystem files;
    for (const char* in : {"X", "Y"}) {
        SCOPED_TRACE(in);
        WatchingUi ui;
        act(Action::restore, dir / in, ui, files);
        EXPECT_EQ(ui.lines, std::vector<std::string>{kRestoring + "done"});
        EXPECT_EQ(mode_of(dir / "Y" / "GAME1.SGM"), 0644u);
    }
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "Y" / "GAME1.SGM"),
                                    fixture::as_refreshed(old)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "Y" / "qlm_backup.bak"), old));
}

#endif

}  // namespace
}  // namespace qlm
