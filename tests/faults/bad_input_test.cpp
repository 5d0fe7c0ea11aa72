// Odd folders and odd files, each with the clear outcome a player should get: listed or not,
// refreshed, refused as too short, or a reported failure that changes nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "catalogue/catalogue.hpp"
#include "party/fill_up.hpp"
#include "party/party_block.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "refreshed_lines.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// A player can tell the three apart by the traces they leave: a refresh ends on the finished line
// with no message, a file that is too short gives one message and exit status 1, and a failure
// gives one message, its own last status line and no exit status that tests true.
enum class Outcome { refreshed, too_short, failed };

// One row of the table below. The test calls arrange on a fresh temporary folder before
// scan_folder and meanwhile just before fill_up, so a row with both describes a folder that
// changed behind the listing.
struct BadInput {
    std::string title;
    std::string name;  // the savegame the player picks
    // Lays out the folder before the listing.
    std::function<void(const fs::path&)> arrange;
    // Changes the folder between the listing and the button press; may be empty.
    std::function<void(const fs::path&)> meanwhile;
    // Whether the scan must show the name. Where it must not, as for a folder or a dangling link,
    // the test makes the selection by hand so that fill_up still meets the bad input.
    bool listed;
    Outcome outcome;
    std::string failing_line = {};  // with Outcome::failed, the last status line

    // GoogleTest finds this by argument-dependent lookup and prints the title for a parameter,
    // instead of dumping the bytes of the struct.
    friend void PrintTo(const BadInput& b, std::ostream* out) { *out << b.title; }
};

// The most memory this process has held so far.
long peak_memory_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB, and it is a high-water mark that never falls: the difference of two
    // calls shows only growth beyond the highest point reached before the first.
    return usage.ru_maxrss;
}

void put(const fs::path& file, std::size_t size, std::uint32_t seed = 1) {
    fixture::write_file(file, fixture::make_savegame(size, fixture::kDefaultParty, seed));
}

// A file of the given length that takes no room but its last savegame's worth: a valid party
// block at its very end.
void put_sparse(const fs::path& file, std::uint64_t size) {
    const Bytes tail = fixture::make_savegame(5000);
    // The order makes the hole: an empty file is stretched to the size less the tail, then the
    // tail is appended. For 2 GiB and a tail of 5000 bytes, 2147478648 bytes are left unwritten.
    // The size must not be below the tail's, or the unsigned subtraction wraps.
    fixture::write_file(file, {});
    fs::resize_file(file, size - tail.size());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(tail.data()),
              static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(out) << "cannot make a sparse file of " << size << " bytes here";
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndClearly) {
    const BadInput& c = GetParam();
    fixture::TempDir dir;
    c.arrange(dir.path());

    fixture::CoreState state;
    state.gamepath = dir.path();
    state.folder = fixture::hold(state.gamepath);
    FileSystem files;
    ASSERT_TRUE(scan_folder(state.catalogue, state.folder, files).status.ok());
    bool listed = false;
    // Slots count from 1 up to and including nfiles(). The entry is looked up by name, so the
    // order in which the scan found the files does not matter.
    for (int n = 1; n <= state.catalogue.nfiles(); ++n) {
        if (state.catalogue.slot(n).name == c.name) {
            listed = true;
            select_entry(state.catalogue, state.gamepath, n, state.selection);
        }
    }
    EXPECT_EQ(listed, c.listed);
    if (!listed) {
        state.selection = {c.name, dir.path()};  // picked before it went away, say
    }
    // Rows with {} here hold an empty std::function, and calling one throws
    // std::bad_function_call.
    if (c.meanwhile) {
        c.meanwhile(dir.path());
    }

    const fs::path file = dir / c.name;
    // Huge files are compared by their tail: reading them whole is what must not happen.
    const auto tail_of = [](const fs::path& f) {
        Bytes tail(8192);
        std::ifstream in(f, std::ios::binary);
        in.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
        in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
        return tail;
    };
    // This follows links, so a linked savegame counts as readable while a dangling link does not.
    // A FIFO is not regular either, which keeps the test from opening it and waiting for a writer.
    // It is asked after meanwhile, so for a replaced file the bytes compared are those of the
    // replacement.
    const bool readable = fs::is_regular_file(file);
    // Strictly greater, so a file of exactly kMaximumLength is still compared whole. Anything huge
    // is far longer than the 8192 bytes tail_of seeks back from the end.
    const bool huge = readable && fs::file_size(file) > party::kMaximumLength;
    const Bytes before = readable ? (huge ? tail_of(file) : fixture::read_file(file)) : Bytes{};
    const auto size_before = readable ? fs::file_size(file) : 0;
    // Taken after the test has read its own copy of the file, so that buffer is already in the
    // peak. The limit below is 4 * 16 * 1024 KiB, or 64 MiB; reading the 2 GiB file whole would
    // add about 2097152 KiB.
    const long memory_before = peak_memory_kib();
    fixture::RecordingUi ui;
    fill_up(state.folder, state.selection, files, ui);
    // The largest file that is read is read once and written twice (backup and savegame).
    EXPECT_LT(peak_memory_kib() - memory_before, 4 * 16 * 1024) << "the refresh grew the memory";

    switch (c.outcome) {
        case Outcome::refreshed: {
            EXPECT_TRUE(
                fixture::same_bytes(fixture::read_file(file), fixture::as_refreshed(before)));
            // The backup must hold the bytes from before the refresh, not the refreshed ones.
            EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), before);
            EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine);
            EXPECT_TRUE(ui.messages.empty());
            break;
        }
        case Outcome::too_short:
            EXPECT_EQ(fixture::read_file(file), before);
            EXPECT_EQ(ui.exit_status, 1);
            // An ASSERT, because messages[0] on the next line may not be touched when the list is
            // empty.
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].text.find("is too short for being a savegame"),
                      std::string::npos);
            break;
        case Outcome::failed:
            if (readable) {
                // For a huge file the tail alone would miss a change of length further up, so the
                // size is compared as well.
                EXPECT_EQ(fs::file_size(file), size_before);
                EXPECT_EQ(huge ? tail_of(file) : fixture::read_file(file), before);
            }
            // It asks for a regular file, not for mere existence, because in BackupNameIsAFolder a
            // folder of that name is there by arrangement.
            EXPECT_FALSE(fs::is_regular_file(dir / "qlm_backup.bak"))
                << "a refused file was backed up";
            EXPECT_EQ(ui.lines.back(), c.failing_line);
            EXPECT_EQ(ui.messages.size(), 1u);
            EXPECT_FALSE(ui.exit_status);
            break;
    }
    // Also beside a linked savegame's real file, in a folder of its own.
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_FALSE(platform::is_temporary_name(item.path().filename().string()))
            << "temporary left: " << item.path();
    }
}

// Must stand above the table: both are initialised at run time in the order they are defined, and
// the rows append to this string.
const std::string kBackupLine = "writing 'qlm_backup.bak' ... ";

// The lengths come in pairs around each limit: 3599 bytes is too short and 3600 is refreshed,
// kMaximumLength is refreshed and one byte more fails. The larger files end in a valid party
// block, so it is their length alone that gets them refused.
const BadInput kBadInputs[] = {
    {"EmptyFile",
     "e.sgm",
     [](const fs::path& d) { fixture::write_file(d / "e.sgm", {}); },
     {},
     true,
     Outcome::too_short},
    {"OneByte",
     "o.sgm",
     [](const fs::path& d) { fixture::write_file(d / "o.sgm", {7}); },
     {},
     true,
     Outcome::too_short},
    {"Bytes3599",
     "s.sgm",
     [](const fs::path& d) { put(d / "s.sgm", 3599); },
     {},
     true,
     Outcome::too_short},
    {"Bytes3600",
     "s.sgm",
     [](const fs::path& d) { put(d / "s.sgm", 3600); },
     {},
     true,
     Outcome::refreshed},
    {"Bytes3601",
     "s.sgm",
     [](const fs::path& d) { put(d / "s.sgm", 3601); },
     {},
     true,
     Outcome::refreshed},
    {"SixteenMebibytesIsTheLargestRefreshed",
     "big.sgm",
     [](const fs::path& d) { put(d / "big.sgm", party::kMaximumLength); },
     {},
     true,
     Outcome::refreshed},
    {"OneByteMoreIsRefusedUnread",
     "big.sgm",
     [](const fs::path& d) { put(d / "big.sgm", party::kMaximumLength + 1); },
     {},
     true,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'big.sgm' is far too large to be a savegame"},
    {"FiftyMegabytesWithAValidTail",
     "big.sgm",
     [](const fs::path& d) { put(d / "big.sgm", 50'000'000); },
     {},
     true,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'big.sgm' is far too large to be a savegame"},
    {"TwoGigabytesSparseWithAValidTail",
     "big.sgm",
     [](const fs::path& d) { put_sparse(d / "big.sgm", 2ULL << 30); },
     {},
     true,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'big.sgm' is far too large to be a savegame"},
    {"SixtyFourGigabytesSparseWithAValidTail",
     "huge.sgm",
     [](const fs::path& d) { put_sparse(d / "huge.sgm", 64ULL << 30); },
     {},
     true,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'huge.sgm' is far too large to be a savegame"},
    {"FifoSwappedInAfterListing", "GAME1.SGM",
     [](const fs::path& d) { put(d / "GAME1.SGM", 5000); },
     [](const fs::path& d) {
         // The name must be free first, since mkfifo fails with EEXIST on an existing one.
         fs::remove(d / "GAME1.SGM");
         ASSERT_EQ(::mkfifo((d / "GAME1.SGM").c_str(), 0644), 0);
     },
     true, Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'GAME1.SGM' is not a file"},
    {"SavegameIsAFolder",
     "dir.sgm",
     [](const fs::path& d) { fs::create_directory(d / "dir.sgm"); },
     {},
     false,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'dir.sgm' is not a file"},
    {"BackupNameIsAFolder",
     "GAME1.SGM",
     [](const fs::path& d) {
         put(d / "GAME1.SGM", 5000);
         fs::create_directory(d / "qlm_backup.bak");
     },
     {},
     true,
     Outcome::failed,
     kBackupLine + "skipped, nothing was changed: 'qlm_backup.bak' is not a file"},
    {"DanglingLink",
     "gone.sgm",
     [](const fs::path& d) { fs::create_symlink(d / "nowhere.sgm.old", d / "gone.sgm"); },
     {},
     false,
     Outcome::failed,
     kBackupLine +
         "skipped, nothing was changed: cannot read 'gone.sgm': No such file or directory"},
    {"LinkedSavegame",
     "link.sgm",
     [](const fs::path& d) {
         // Only the link carries the .sgm ending; the real file is a .bin in another folder. The
         // test reads the result through the link.
         fs::create_directory(d / "elsewhere");
         put(d / "elsewhere" / "real.bin", 5000);
         fs::create_symlink(d / "elsewhere" / "real.bin", d / "link.sgm");
     },
     {},
     true,
     Outcome::refreshed},
    {"LeftoverTemporaryBesideALinkedSavegame",
     "link.sgm",
     [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         put(d / "elsewhere" / "real.bin", 5000);
         put(d / "elsewhere" / ".qlm_Zz99Yy.tmp", 5000);
         // Planted beside the real file and not beside the link, so the recursive walk at the end
         // of the test is what finds it if it stays.
         fixture::make_old(d / "elsewhere" / ".qlm_Zz99Yy.tmp");
         fs::create_symlink(d / "elsewhere" / "real.bin", d / "link.sgm");
     },
     {},
     true,
     Outcome::refreshed},
    {"NameNotValidUtf8",
     "bad\xff\xfe.sgm",
     [](const fs::path& d) { put(d / "bad\xff\xfe.sgm", 5000); },
     {},
     true,
     Outcome::refreshed},
    {"NameWithSpacesAndUmlauts",
     "Die R\xc3\xbc"
     "ckkehr 2.SGM",
     [](const fs::path& d) {
         // The literal is split because a hex escape takes every hex digit that follows: unsplit,
         // the two c's of "ckkehr" would be read as part of \xbc.
         put(d / "Die R\xc3\xbc"
                 "ckkehr 2.SGM",
             5000);
     },
     {},
     true,
     Outcome::refreshed},
    {"DeletedAfterListing", "GAME1.SGM", [](const fs::path& d) { put(d / "GAME1.SGM", 5000); },
     [](const fs::path& d) { fs::remove(d / "GAME1.SGM"); }, true, Outcome::failed,
     kBackupLine +
         "skipped, nothing was changed: cannot read 'GAME1.SGM': No such file or directory"},
    {"ReplacedAfterListing", "GAME1.SGM", [](const fs::path& d) { put(d / "GAME1.SGM", 5000); },
     [](const fs::path& d) { put(d / "GAME1.SGM", 7000, 99); }, true, Outcome::refreshed},
    {"LeftoverTemporaryFromACrash",
     "GAME1.SGM",
     [](const fs::path& d) {
         put(d / "GAME1.SGM", 5000);
         put(d / ".qlm_Ab12Cd.tmp", 4000);
         fixture::make_old(d / ".qlm_Ab12Cd.tmp");
     },
     {},
     true,
     Outcome::refreshed},
};

// The titles become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Folder, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return info.param.title; });

TEST(BadInputFolder, TwentyThousandFilesOfWhichFiveThousandAreSavegames) {
    fixture::TempDir dir;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = std::to_string(i) + (i % 4 == 0 ? ".sgm" : ".txt");
        fixture::write_file(dir / name, {});
        if (i % 4 == 0) {
            // Every field stays valid for any i, days ending at 28. File 100 gets 17 May, 04:40.
            // The pattern repeats after 840, so files 0 and 840 share a time, and the 5000
            // savegames have at most 210 different ones.
            fixture::set_local_mtime(dir / name, 2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
        }
    }
    fixture::CoreState state;
    state.gamepath = dir.path();
    state.folder = fixture::hold(state.gamepath);
    FileSystem files;
    ASSERT_TRUE(scan_folder(state.catalogue, state.folder, files).status.ok());
    sort_by_time(state.catalogue);
    ASSERT_EQ(state.catalogue.nfiles(), 5000);
    for (int n = 1; n < state.catalogue.nfiles(); ++n) {
        // Newest first, with equal keys allowed because many files share a time. The loop stops
        // one short of nfiles() since it also reads slot n + 1.
        ASSERT_GE(state.catalogue.slot(n).sortkey, state.catalogue.slot(n + 1).sortkey);
    }
}

}  // namespace
}  // namespace qlm
