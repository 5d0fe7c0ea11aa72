/*
 * Runs the platform layer against real temporary folders and checks what is left on disk. Most
 * tests follow one path: TempDir makes the folder, fixture::hold opens it as a Folder, and the
 * functions under test take that Folder with a bare file name. Two pairs of calls hand something
 * on: check_replaceable gives a trial that replace_file consumes, and real_file gives a held file
 * that read_held_file reads. Other tests cover leftover temporaries, the folders a program or an
 * argument stands for, and the repair of invalid UTF-8. Some depend on process-wide state, namely
 * the current folder and an environment variable, and put it back themselves.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/text.hpp"
#include "refresh.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"
#include "words/reason.hpp"

namespace qlm::platform {
namespace {

namespace fs = std::filesystem;

// The answer has to come from the names alone: the files are empty, so nothing in them could mark
// a savegame.
TEST(PresenceCheck, MatchesSgmAndDbsInAnyCaseAmongVisibleFiles) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool found;
    };
    // One matching file is enough, whatever else is there. "xsgm" has no dot and "a.sgm.old" does
    // not end in the extension, so neither counts, and a folder does not count whatever it is
    // called.
    const Case cases[] = {
        {{"x.sGm"}, {}, true},
        {{"party.DBS"}, {}, true},
        {{"GAME1.SGM", "notes.txt"}, {}, true},
        {{"notes.txt", "xsgm", "a.sgm.old"}, {}, false},
#ifndef _WIN32
        {{".hidden.sgm"}, {}, false},  // hidden by its name on POSIX systems
        {{".hidden.SGM", "x.sGm"}, {}, true},
#endif
        {{}, {"folder.sgm"}, false},
        {{}, {}, false},
    };
    // A listing answers the same in its own pass, whether or not its filter wants the file.
    const NameFilter upper_case = [](NativeName name) {
        // Compares case exactly, so it turns down "x.sGm" and "party.DBS". has_savegame must still
        // be true for them, which shows that it is worked out before or apart from the filter.
        // Going through fs::path gives the suffix the character type of the system's own names.
        return name.ends_with(fs::path("SGM").native());
    };
    for (const Case& c : cases) {
        // A new folder for each row, so that no file of an earlier row can answer for this one.
        fixture::TempDir dir;
        for (const auto& f : c.files) {
            fixture::write_file(dir / f, {});
        }
        for (const auto& f : c.folders) {
            fs::create_directory(dir / f);
        }
        const Folder folder = fixture::hold(dir.path());
        // A null filter wants every file.
        for (const NameFilter wanted : {NameFilter{nullptr}, upper_case}) {
            const auto listed = list_files(folder, wanted);
            ASSERT_TRUE(listed.ok());
            EXPECT_EQ(listed.value().has_savegame, c.found)
                << "listing " << ::testing::PrintToString(c.files);
        }
    }
    // A folder that cannot be opened is a failure, unlike the empty folder in the last row, which
    // lists well and merely holds no savegame.
    EXPECT_FALSE(open_folder(fs::path("/no/such/folder")).ok());
    EXPECT_FALSE(list_files(Folder{}).ok()) << "a folder that could not be held lists nothing";
}

// Links and POSIX permissions: the Windows build has neither in this form.
#ifndef _WIN32
TEST(ListFiles, PlainFilesInFolderOrderWithLinksFollowed) {
    fixture::TempDir dir;
    fixture::write_file(dir / "b.sgm", {});
    fixture::write_file(dir / "a.txt", {});
    // A leap day two minutes before midnight: a month counted from 0, a year counted from 1900 or
    // a time shifted by a zone would all show in the comparison below.
    fixture::set_local_mtime(dir / "a.txt", 2024, 2, 29, 23, 58, 7);
    fs::create_directory(dir / "c.sgm");
    // The two links differ only in their target. The one that leads to a plain file is listed
    // under its own name, while the dangling one is left out, as is the folder "c.sgm".
    fs::create_symlink(dir / "b.sgm", dir / "link.sgm");
    fs::create_symlink(dir / "gone", dir / "dangling.sgm");

    auto listed = list_files(fixture::hold(dir.path()));
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> names;
    for (const auto& f : listed.value().files) {
        names.push_back(f.name.string());
    }
    // In the order the folder lists them.
    std::vector<std::string> expected;
    // The order of a folder is up to the file system, so the expected order is read from the
    // folder itself instead of being written down. Nothing changes in the folder between the two
    // passes.
    for (const auto& item : fs::directory_iterator(dir.path())) {
        const std::string name = item.path().filename().string();
        if (name == "a.txt" || name == "b.sgm" || name == "link.sgm") {
            expected.push_back(name);
        }
    }
    EXPECT_EQ(names, expected);
    const auto a = std::find(names.begin(), names.end(), "a.txt") - names.begin();
    // names was filled in the order of files, so an index into one is valid for the other.
    const LocalTime t = listed.value().files[static_cast<std::size_t>(a)].modified;
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2024, 2, 29, 23, 58, 7}));
}

// The temporary check_replaceable tried is the one the replace of that file writes, so the
// refresh makes it once; a trial dropped, or handed to the replace of another file, is removed.
TEST(ReplaceFile, TakesTheTrialOfItsFileAndRemovesAnyOther) {
    fixture::TempDir dir;
    fixture::write_file(dir / "model", {1});
    const Folder folder = fixture::hold(dir.path());
    auto model = read_file(folder, "model");
    ASSERT_TRUE(model.ok());
    // A rename keeps the inode, so equal inodes mean that it is the same file under another name
    // and not a copy with equal bytes.
    const auto inode_of = [](const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        return st.st_ino;
    };
    const std::vector<std::uint8_t> bytes = {9, 8, 7};

    // While the returned trial lives, its temporary lies in the folder; the count of 1 below
    // depends on that.
    auto trial = check_replaceable(folder, "model", model.value(), {});
    ASSERT_TRUE(trial.ok());
    const std::vector<std::string> tried = fixture::temporaries_in(dir.path());
    ASSERT_EQ(tried.size(), 1u);
    // A second name keeps the trial's inode from being reused by a temporary made anew.
    fs::create_hard_link(dir / tried.front(), dir / "witness");
    // The trial is moved in, so from here on replace_file is responsible for the temporary, which
    // ends up under the name "model".
    ASSERT_TRUE(
        replace_file(folder, "model", bytes, model.value(), {}, std::move(trial).value()).ok());
    EXPECT_EQ(inode_of(dir / "model"), inode_of(dir / "witness"))
        << "the trial was not the file written";
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "model"), bytes));
    // The witness goes first, so that the list of names shows only what replace_file itself left
    // behind.
    fs::remove(dir / "witness");
    EXPECT_EQ(fixture::file_names(dir.path()), std::vector<std::string>{"model"});

    // This trial was made for "model" but is handed over for "new". The replace must still succeed
    // with a temporary of its own, and the unused trial must not stay in the folder.
    auto other = check_replaceable(folder, "model", model.value(), {});
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(
        replace_file(folder, "new", bytes, model.value(), {}, std::move(other).value()).ok());
    EXPECT_EQ(fixture::file_names(dir.path()), (std::vector<std::string>{"model", "new"}));
    {
        // Nobody takes this trial, so the end of the block destroys it, and that has to remove its
        // temporary.
        auto dropped = check_replaceable(folder, "model", model.value(), {});
        ASSERT_TRUE(dropped.ok());
    }
    EXPECT_EQ(fixture::file_names(dir.path()), (std::vector<std::string>{"model", "new"}));
}

TEST(ReplaceFile, NewContentTakesThePermissionsOfTheModel) {
    fixture::TempDir dir;
    fixture::write_file(dir / "model", {1});
    // The model is 0440, which its owner may not write. With owner_writable the new file becomes
    // 0640: the owner's write bit is added, the group keeps its read bit and others still get
    // nothing.
    fs::permissions(dir / "model", fs::perms::owner_read | fs::perms::group_read);
    const std::vector<std::uint8_t> bytes = {9, 8, 7};
    const Folder folder = fixture::hold(dir.path());
    auto model = read_file(folder, "model");
    ASSERT_TRUE(model.ok());
    ASSERT_TRUE(replace_file(folder, "new", bytes, model.value(), {.owner_writable = true}).ok());
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "new"), bytes));
    EXPECT_EQ(fs::status(dir / "new").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The model is only read for its permissions and stays beside the new file; no temporary is
    // left.
    EXPECT_EQ(fixture::file_names(dir.path()), (std::vector<std::string>{"model", "new"}));
}

#endif

TEST(ReplaceFile, FailureLeavesTargetAndNoTemporary) {
    fixture::TempDir dir;
    // A folder with a file in it cannot be replaced by renaming a file over it, so the call is
    // bound to fail on each system.
    fs::create_directory(dir / "target");
    fixture::write_file(dir / "target" / "inside", {1});
    const std::vector<std::uint8_t> bytes = {9};
    const Replaced replaced =
        replace_file(fixture::hold(dir.path()), "target", bytes, FileContent{}, {});
    ASSERT_FALSE(replaced.ok());
    // Tells the caller that the old content still stands, as opposed to a failure that comes after
    // the new content has taken the name.
    EXPECT_FALSE(replaced.error().new_content_in_place());
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_EQ(fixture::file_names(dir.path()), std::vector<std::string>{"target"});
}

// The file real_file judged is the file read: one renamed into its name after that is not.
// A name that names nothing holds nothing, and a folder is no file.
TEST(RealFile, TheFileJudgedIsTheFileReadWhateverTakesItsNameMeanwhile) {
    fixture::TempDir dir;
    const std::vector<std::uint8_t> judged = {1, 2, 3};
    const std::vector<std::uint8_t> other = {7, 7};
    fixture::write_file(dir / "GAME1.SGM", judged);
    fixture::write_file(dir / "other", other);
    fs::create_directory(dir / "dir.sgm");
    const Folder folder = fixture::hold(dir.path());
    const auto real = real_file(folder, "GAME1.SGM");
    ASSERT_TRUE(real.ok()) << reason(real.error());
    EXPECT_TRUE(real.value().file.is_open());
    // The swap happens between judging and reading. From here "GAME1.SGM" names the two bytes 7,
    // 7, while the held file is still the one with 1, 2, 3, now called "moved".
    fs::rename(dir / "GAME1.SGM", dir / "moved");
    fs::rename(dir / "other", dir / "GAME1.SGM");
    const auto read = read_held_file(folder, real.value());
#ifdef _WIN32
    // Wine reopens a handle by its name: there the other file is found out and refused.
    if (!read.ok()) {
        EXPECT_EQ(reason(read.error()),
                  "'GAME1.SGM' was replaced by another file while it was read");
    } else
#endif
    {
        ASSERT_TRUE(read.ok()) << reason(read.error());
        EXPECT_EQ(read.value().bytes, judged);
    }

    // A missing name is no error for real_file: it succeeds with no file open, and only the read
    // reports not_found. Callers must therefore look at is_open() or be ready for the read to
    // fail.
    const auto none = real_file(folder, "GONE.SGM");
    ASSERT_TRUE(none.ok()) << reason(none.error());
    EXPECT_FALSE(none.value().file.is_open());
    const auto gone = read_held_file(folder, none.value());
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().cause, Cause::not_found);

    // A folder, in contrast, is refused at once, before there is anything to read.
    const auto a_folder = real_file(folder, "dir.sgm");
    ASSERT_FALSE(a_folder.ok());
    EXPECT_EQ(reason(a_folder.error()), "'dir.sgm' is not a file");
}

TEST(ReadOnlyCheck, RefusesWhatTheOwnerMayNotWrite) {
    fixture::TempDir dir;
    fixture::write_file(dir / "ro.sgm", {});
    fixture::write_file(dir / "rw.sgm", {});
    // On POSIX systems this leaves mode 0400. On Windows the lack of write permission becomes the
    // read-only attribute, so one test serves both.
    fs::permissions(dir / "ro.sgm", fs::perms::owner_read);
    const Folder folder = fixture::hold(dir.path());
    EXPECT_TRUE(check_writable(folder, "rw.sgm").ok());
    const Status ro = check_writable(folder, "ro.sgm");
    ASSERT_FALSE(ro.ok());
    EXPECT_EQ(reason(ro.error()), "'ro.sgm' is read-only");
    // A missing file is not reported as writable either.
    EXPECT_FALSE(check_writable(folder, "missing.sgm").ok());
}

TEST(ExecutableFolder, IsTheFolderOfThisTest) {
    auto folder = executable_folder();
    ASSERT_TRUE(folder.ok());
    // Only checks that the answer is an existing folder, since where the test program lies depends
    // on the build.
    EXPECT_TRUE(fs::is_directory(folder.value()));
}

TEST(Text, InvalidUtf8BecomesReplacementMarks) {
    struct Case {
        std::string in;
        std::string out;
    };
    // EF BF BD is the replacement mark U+FFFD. A bad sequence gives one mark for each of its
    // bytes: the two bytes C0 AF become two marks and the three of the surrogate become three.
    // Valid text such as C3 A4 passes unchanged. The literal after \xFF is split because a hex
    // escape takes in every hex digit that follows, and "b" is one.
    const Case cases[] = {
        {"plain", "plain"},
        {"K\xC3\xA4se", "K\xC3\xA4se"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_utf8(c.in), c.out);
    }
}

}  // namespace
}  // namespace qlm::platform

namespace qlm::platform {
namespace {

// Only names of exactly the generator's form, and only once no refresh can still be writing
// them: a player's ".qlm_notes.tmp" is theirs, however old.
TEST(StaleTemporaries, OnlyOurOwnOldLeftoversAreRemoved) {
    fixture::TempDir dir;
    // A name of the right form has exactly six letters or digits between ".qlm_" and ".tmp", so
    // only "a1B2c3" fits. "123", "notes", "notes-v2", "abcdefg" and the empty one have the wrong
    // length, "ab_de-" has six characters but not only letters and digits, and "qlm_abc123.tmp"
    // lacks the dot in front.
    for (const char* name :
         {".qlm_a1B2c3.tmp", ".qlm_123.tmp", ".qlm_notes.tmp", ".qlm_notes-v2.tmp", "GAME1.SGM",
          ".qlm_.tmp", "qlm_abc123.tmp", ".qlm_abcdefg.tmp", ".qlm_ab_de-.tmp"}) {
        fixture::write_file(dir / name, {1});
        // Age is set on all of them, so for the names that stay it cannot be the reason.
        fixture::make_old(dir / name);
    }
    fixture::write_file(dir / ".qlm_young1.tmp", {1});  // a refresh may be writing it
    // Right in its form, but a folder, and so not to be removed.
    fs::create_directory(dir / ".qlm_dir001.tmp");
#ifndef _WIN32
    fixture::make_old(dir / ".qlm_dir001.tmp");  // wine sets no times on a folder
#endif
    // The return value counts the files removed, here ".qlm_a1B2c3.tmp" alone.
    EXPECT_EQ(remove_stale_temporaries(fixture::hold(dir.path())), 1);
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{".qlm_.tmp", ".qlm_123.tmp", ".qlm_ab_de-.tmp",
                                        ".qlm_abcdefg.tmp", ".qlm_dir001.tmp", ".qlm_notes-v2.tmp",
                                        ".qlm_notes.tmp", ".qlm_young1.tmp", "GAME1.SGM",
                                        "qlm_abc123.tmp"}));
    // Another spelling of the case is not the generator's name either (POSIX names differ by
    // case; on Windows they would be the same file).
    EXPECT_FALSE(is_temporary_name(".qlm_a1B2c3.TMP"));
    // The prefix is compared as strictly as the ending.
    EXPECT_FALSE(is_temporary_name(".QLM_a1B2c3.tmp"));
}

TEST(StaleTemporaries, TheNamesAreExactlyThoseTheGeneratorMakes) {
    // The values take in both ends of the 64-bit range. 61 and 62 lie on either side of the number
    // of letters in both cases plus digits, 26 + 26 + 10 = 62, where a wrong remainder or missing
    // padding would show.
    for (std::uint64_t random : {0ULL, 1ULL, 61ULL, 62ULL, 0x123456789ABCDEFULL, ~0ULL}) {
        const std::string name = temporary_name(random);
        // 15 is 5 for ".qlm_", 6 for the random part and 4 for ".tmp". Small numbers such as 0
        // must be padded to the full six.
        EXPECT_EQ(name.size(), 15u) << name;
        EXPECT_TRUE(is_temporary_name(name)) << name;
    }
    // Neighbouring numbers must not fall together, or two writers could choose the same name.
    EXPECT_NE(temporary_name(1), temporary_name(2));
}

// The writer's hold on its temporary, as replace_file takes it: a lock on POSIX systems, a
// handle shared with nobody on Windows.
class Held {
  public:
    // Takes the hold for the lifetime of the object; the file must already exist, as neither
    // branch creates it.
    explicit Held(const fs::path& file) {
#ifdef _WIN32
        // The share mode of 0 makes each later attempt to open the file fail until this handle is
        // closed, even one from the same process.
        handle_ = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        // flock belongs to the open file and not to the process, so a second open in this same
        // process meets the lock just as another program's would. That is what lets one test play
        // both sides.
        fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ::flock(fd_, LOCK_EX);
#endif
    }
    // Closing is enough to let go: the lock or the exclusive handle ends with it.
    ~Held() {
#ifdef _WIN32
        CloseHandle(handle_);
#else
        ::close(fd_);
#endif
    }

  private:
#ifdef _WIN32
    HANDLE handle_;
#else
    int fd_;
#endif
};

TEST(StaleTemporaries, OneARunningRefreshHoldsIsLeftAloneUntilItLetsGo) {
    fixture::TempDir dir;
    fixture::write_file(dir / ".qlm_held01.tmp", {1});
    fixture::write_file(dir / ".qlm_dead01.tmp", {2});
    // Both files are equally old and well named, so the hold on one of them is the only
    // difference.
    fixture::make_old(dir / ".qlm_held01.tmp");
    fixture::make_old(dir / ".qlm_dead01.tmp");
    const Folder folder = fixture::hold(dir.path());
    {
        // Lives until the end of the block; the call after the block meets the same file without
        // the hold.
        const Held held(dir / ".qlm_held01.tmp");
        EXPECT_EQ(remove_stale_temporaries(folder), 1);
        // Asked for by name, the held file is spared as well, and false says that nothing was
        // removed.
        EXPECT_FALSE(remove_if_stale_temporary(folder, ".qlm_held01.tmp"));
        EXPECT_EQ(fixture::file_names(dir.path()), std::vector<std::string>{".qlm_held01.tmp"});
    }
    EXPECT_TRUE(remove_if_stale_temporary(folder, ".qlm_held01.tmp"));
    EXPECT_TRUE(fixture::file_names(dir.path()).empty());
}

// A scan reads the folder once: the leftovers it meets go on the way, a running refresh's
// temporary stays, and neither is listed.
TEST(StaleTemporaries, AListingRemovesLeftoversOnTheWayWhenAskedTo) {
    fixture::TempDir dir;
    for (const char* name :
         {".qlm_held01.tmp", ".qlm_dead01.tmp", ".qlm_dead02.tmp", "GAME1.SGM", "notes.txt"}) {
        fixture::write_file(dir / name, {1});
        fixture::make_old(dir / name);
    }
    const Folder folder = fixture::hold(dir.path());
    // Held until the test ends, so it covers all three listings below.
    const Held held(dir / ".qlm_held01.tmp");
    // Sorted, because a listing comes in folder order. The result is read without a check, so
    // callers must have made sure that it is ok.
    const auto names_of = [](const Result<Listing>& listed) {
        std::vector<std::string> names;
        for (const auto& f : listed.value().files) {
            names.push_back(f.name.string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const NameFilter savegames = [](NativeName name) {
        return name.ends_with(fs::path("SGM").native());
    };

    // The default is to leave leftovers alone: the filter keeps them out of the list, but all five
    // files remain on disk.
    const auto kept = list_files(folder, savegames);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(names_of(kept), std::vector<std::string>{"GAME1.SGM"});
    EXPECT_EQ(fixture::file_names(dir.path()).size(), 5u) << "removed without being asked to";

    // The filter decides what is listed, not what is removed. The two dead temporaries go although
    // the filter does not want them, and "notes.txt" stays on disk although it is not listed.
    const auto cleaned = list_files(folder, savegames, Leftovers::remove);
    ASSERT_TRUE(cleaned.ok());
    EXPECT_EQ(names_of(cleaned), std::vector<std::string>{"GAME1.SGM"});
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{".qlm_held01.tmp", "GAME1.SGM", "notes.txt"}));

    // Without a filter every file is listed, but a leftover is still no file to list.
    fixture::write_file(dir / ".qlm_dead03.tmp", {1});
    fixture::make_old(dir / ".qlm_dead03.tmp");
    // The held temporary is an ordinary file as far as an unfiltered listing goes, so it appears
    // here, while ".qlm_dead03.tmp" is removed before it could be listed.
    const auto everything = list_files(folder, nullptr, Leftovers::remove);
    ASSERT_TRUE(everything.ok());
    EXPECT_EQ(names_of(everything),
              (std::vector<std::string>{".qlm_held01.tmp", "GAME1.SGM", "notes.txt"}));
    EXPECT_FALSE(fs::exists(dir / ".qlm_dead03.tmp"));
}

#ifndef _WIN32
TEST(StaleTemporaries, NoPipeOrLinkNamedLikeOneIsOpenedOrRemoved) {
    fixture::TempDir dir;
    // Opening a pipe to read can block until someone opens it to write, so a cleanup that opened
    // it might hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / ".qlm_fifo01.tmp").c_str(), 0644), 0);
    fixture::write_file(dir / "GAME1.SGM", {1});
    fs::create_symlink("GAME1.SGM", dir / ".qlm_link01.tmp");
    fixture::make_old(dir / ".qlm_fifo01.tmp");
    // The link's target is made old too. If the cleanup followed the link, it would find an old
    // plain file behind a matching name and count it.
    fixture::make_old(dir / "GAME1.SGM");
    EXPECT_EQ(remove_stale_temporaries(fixture::hold(dir.path())), 0);
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{".qlm_fifo01.tmp", ".qlm_link01.tmp", "GAME1.SGM"}));
}
#endif

}  // namespace
}  // namespace qlm::platform

namespace qlm::platform {
namespace {

#ifndef _WIN32
TEST(ProgramFolder, IsTheFolderOfThePathStartedByOrTheCurrentOneForABareName) {
    fixture::TempDir dir;
    fs::create_directory(dir / "WIZGOLD");
    // The link leads out of the folder. A resolved path would give /usr/bin, while the folder that
    // holds the link is the one wanted.
    fs::create_symlink("/usr/bin/true", dir / "WIZGOLD" / "quellmoor");
    const auto exe = executable_folder();
    ASSERT_TRUE(exe.ok());
    const fs::path cwd = fs::current_path();
    struct Case {
        std::string started_as;
        fs::path folder;
    };
    // "sub" does not have to exist: the path is shortened as text, so "sub/../quellmoor" comes
    // down to the current folder.
    const Case cases[] = {
        {(dir / "WIZGOLD" / "quellmoor").string(), dir / "WIZGOLD"},  // a link: its own folder
        {"./quellmoor", cwd},
        {"sub/../quellmoor", cwd},
        {"quellmoor", cwd},  // found on the search path: typed where the player is
    };
    for (const Case& c : cases) {
        const auto folder = program_folder(c.started_as.c_str());
        ASSERT_TRUE(folder.ok()) << c.started_as;
        EXPECT_EQ(folder.value(), c.folder.lexically_normal()) << c.started_as;
    }
    // With no name to go by, the answer falls back to the folder of the running program.
    EXPECT_EQ(program_folder(nullptr).value(), exe.value());
}

// The Linux archive's launcher runs the program from its bin/ and names the path it was itself
// started by: a link in the savegame folder still means that folder.
TEST(ProgramFolder, IsThatOfThePathTheLauncherWasStartedBy) {
    fixture::TempDir dir;
    // Never created on disk: only the text of the path is needed to find its folder. The space
    // checks that the value is taken whole.
    const fs::path link = dir / "WIZ GOLD" / "quellmoor";
    const char* program = "/opt/quellmoor-1.0.5/bin/quellmoor";
    // The last argument of 1 overwrites a value that the environment may already hold.
    ASSERT_EQ(::setenv("QLM_STARTED_AS", link.c_str(), 1), 0);
    const auto launched = program_folder(program);
    ASSERT_EQ(::setenv("QLM_STARTED_AS", "", 1), 0);  // empty: not set
    const auto empty = program_folder(program);
    ::unsetenv("QLM_STARTED_AS");
    // Both results are checked only after the variable is gone, so a failure here cannot leave it
    // set for later tests.
    ASSERT_TRUE(launched.ok());
    EXPECT_EQ(launched.value(), (dir / "WIZ GOLD").lexically_normal());
    ASSERT_TRUE(empty.ok());
    // With the empty value the path given as the argument decides again.
    EXPECT_EQ(empty.value(), fs::path("/opt/quellmoor-1.0.5/bin"));
}

TEST(ProgramFolder, BareNameInAFolderThatWasRemovedIsAFailureNotACrash) {
    // Remembered first, since the current folder cannot be asked for once it has been removed.
    const fs::path cwd = fs::current_path();
    {
        fixture::TempDir dir;
        fs::create_directory(dir / "gone");
        // The process has to stand in the folder when it is removed; POSIX systems allow that, and
        // asking for the current folder then fails.
        fs::current_path(dir / "gone");
        fs::remove(dir / "gone");
        const auto folder = program_folder("quellmoor");
        // Goes back before the first ASSERT. A failed ASSERT returns at once and would otherwise
        // leave the whole test program in a folder that no longer exists.
        fs::current_path(cwd);
        ASSERT_FALSE(folder.ok());
        // The error names the step that failed as well as its cause, so the message can say that
        // it was the current folder that was missing.
        EXPECT_EQ(folder.error().operation, Operation::find_current_folder);
        EXPECT_EQ(folder.error().cause, Cause::not_found);
    }
}
#endif

TEST(AbsoluteFolder, IsMadeAbsoluteAgainstTheCurrentFolderWithoutATrailingSeparator) {
    const fs::path cwd = fs::current_path();
    // Taken from the current folder so that the same rows work where a root has a drive letter.
    const fs::path root = cwd.root_path();
    struct Case {
        fs::path given;
        fs::path folder;
    };
    // Appending an empty path adds a trailing separator, which must go again. The root is the
    // exception: its separator is the whole path and stays.
    const Case cases[] = {
        {"WIZGOLD", cwd / "WIZGOLD"},
        {"WIZGOLD/", cwd / "WIZGOLD"},
        {"./saves/../WIZGOLD", cwd / "WIZGOLD"},
        {".", cwd},
        {root / "games" / "WIZGOLD" / "", root / "games" / "WIZGOLD"},
        {root, root},
    };
    for (const Case& c : cases) {
        const auto folder = absolute_folder(c.given);
        ASSERT_TRUE(folder.ok()) << c.given;
        EXPECT_EQ(folder.value(), c.folder.lexically_normal()) << c.given;
    }
}

#ifdef _WIN32
// A share and a \\?\ path are taken as the system takes them, never as a folder of the
// current drive (Z:\nas\games, Z:\?\C:\WIZGOLD); a root keeps its separator.
TEST(AbsoluteFolder, KeepsNetworkSharesAndLiteralPathsAsTheSystemReadsThem) {
    struct Case {
        std::wstring given;
        std::wstring folder;
    };
    // A share such as \\nas\games is itself a root, so it gains a trailing separator, as \\?\C:
    // does, while folders below a root lose theirs. Forward slashes are turned round, and
    // "saves\.." is taken out.
    const Case cases[] = {
        {LR"(\\nas\games\WIZGOLD)", LR"(\\nas\games\WIZGOLD)"},
        {LR"(\\nas\games\WIZGOLD\)", LR"(\\nas\games\WIZGOLD)"},
        {LR"(\\nas\games\saves\..\WIZGOLD)", LR"(\\nas\games\WIZGOLD)"},
        {LR"(//nas/games/WIZGOLD)", LR"(\\nas\games\WIZGOLD)"},
        {LR"(\\nas\games)", LR"(\\nas\games\)"},
        {LR"(\\nas\games\)", LR"(\\nas\games\)"},
        {LR"(\\?\C:\WIZGOLD)", LR"(\\?\C:\WIZGOLD)"},
        {LR"(\\?\C:\WIZGOLD\)", LR"(\\?\C:\WIZGOLD)"},
        {LR"(\\?\C:)", LR"(\\?\C:\)"},
        {LR"(\\?\C:\)", LR"(\\?\C:\)"},
        {LR"(\\?\UNC\nas\games\WIZGOLD\)", LR"(\\?\UNC\nas\games\WIZGOLD)"},
        {LR"(\\?\UNC\nas\games)", LR"(\\?\UNC\nas\games\)"},
        {LR"(C:\WIZGOLD\)", LR"(C:\WIZGOLD)"},
        {LR"(C:\)", LR"(C:\)"},
    };
    for (const Case& c : cases) {
        const auto folder = absolute_folder(c.given);
        ASSERT_TRUE(folder.ok()) << fs::path(c.given);
        // Compared as native strings: comparing paths goes by their parts and would let a forward
        // slash pass for a backslash.
        EXPECT_EQ(folder.value().native(), c.folder) << fs::path(c.given);
    }
}
#endif

#ifndef _WIN32
TEST(ProgramArguments, AreTheArgumentsAfterTheProgramsName) {
    char program[] = "quellmoor";
    char folder[] = "WIZ GOLD";
    // The list ends in a null pointer, as the one given to main does.
    char* argv[] = {program, folder, nullptr};
    EXPECT_EQ(program_arguments(2, argv), std::vector<fs::path>{"WIZ GOLD"});
    EXPECT_TRUE(program_arguments(1, argv).empty());
    // A program can be started without even its own name. The count must not be taken as 0 - 1
    // then, and nothing may be read from argv.
    EXPECT_TRUE(program_arguments(0, argv).empty());
}
#endif

}  // namespace
}  // namespace qlm::platform
