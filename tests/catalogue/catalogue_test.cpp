/*
 * Checks how savegames are recognised by name, listed from a folder, sorted newest first, found
 * again by name and selected. The name, lookup, sorting and selection tests work on values in
 * memory, while the Scan tests write real files with set times into a temporary folder and run the
 * scan and then the sort on them. Slots count from 1, so slot 1 is entries[0], and 0 stands for no
 * match.
 */
#include "catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/file_system.hpp"
#include "refresh.hpp"
#include "savegame_fixture.hpp"
#include "words/reason.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;

// The last three characters decide, in six spellings, and no dot is asked for: "xdbs" and "sgm"
// pass. "gm" and the empty name are shorter than an ending, and the last two names are the
// program's own files, which must not be offered as savegames.
TEST(Catalogue, WhichNamesAreSavegames) {
    for (const char* name : {"GAME1.SGM", "save.sgm", "Old.Dbs", "xdbs", "a.Sgm", "B.DBS", "sgm"}) {
        EXPECT_TRUE(is_savegame_name(fs::path(name).native())) << name;
    }
    for (const char* name :
         {"game1.sGm", "party.dbs.old", "x.SgM", "gm", "", "qlm_backup.bak", ".qlm_abc123.tmp"}) {
        EXPECT_FALSE(is_savegame_name(fs::path(name).native())) << name;
    }
}

// The presence check is the wildcard search's rule, wider and narrower than the list's: the
// window then opens with an empty list for x.sGm alone, and refuses a folder with xdbs alone.
TEST(Catalogue, WhatThePresenceCheckFinds) {
    // Here the case of the ending is free, but a dot with something before it is needed, and a
    // name that starts with a dot is refused.
    for (const char* name : {"GAME1.SGM", "x.sGm", "a.dBs", "Old.Dbs"}) {
        EXPECT_TRUE(passes_presence_check(fs::path(name).native())) << name;
    }
    for (const char* name : {"xdbs", "sgm", ".hidden.sgm", "party.dbs.old", "", "a.sgmx"}) {
        EXPECT_FALSE(passes_presence_check(fs::path(name).native())) << name;
    }
}

// A name typed in another case finds the savegame as the folder lists it, where only one such
// name is listed; the listed name is the one written to.
TEST(Catalogue, ASavegameIsFoundByItsNameInAnyCase) {
    Catalogue catalogue;
    for (const char* name : {"GAME1.DBS", "Old.Dbs", "save.sgm", "SAVE.SGM"}) {
        // The times are equal and nothing is sorted, so the slots follow the order of the names
        // above.
        catalogue.entries.push_back(make_entry(name, {2026, 1, 1, 0, 0, 0}));
    }
    EXPECT_EQ(find_savegame(catalogue, "GAME1.DBS"), 1);
    EXPECT_EQ(find_savegame(catalogue, "game1.dbs"), 1);
    EXPECT_EQ(find_savegame(catalogue, "OLD.DBS"), 2);
    EXPECT_EQ(find_savegame(catalogue, "save.sgm"), 3) << "listed exactly";
    EXPECT_EQ(find_savegame(catalogue, "SAVE.SGM"), 4) << "listed exactly";
    // Without an exact match both save.sgm and SAVE.SGM would fit, and choosing either could write
    // to the wrong file.
    EXPECT_EQ(find_savegame(catalogue, "Save.Sgm"), 0) << "two differ in case alone";
    EXPECT_EQ(find_savegame(catalogue, "GAME2.DBS"), 0);
}

// Month, day and the rest are padded with zeros (3 becomes 03), which gives the key a fixed
// fourteen digits and lets a comparison as text order by time.
TEST(Catalogue, TimeAndSortkeyComeFromLocalTime) {
    const auto entry = make_entry("GAME1.SGM", {2026, 3, 7, 14, 5, 9});
    EXPECT_EQ(entry.time, "14:05");
    EXPECT_EQ(entry.sortkey, "20260307140509");
}

class Scan : public ::testing::Test {
  protected:
    void put(const std::string& name, int year, int month, int day, int hour, int minute,
             int second) {
        // The time is set after the content, since writing the file would set it to now again.
        fixture::write_file(dir / name, {1, 2, 3});
        fixture::set_local_mtime(dir / name, year, month, day, hour, minute, second);
    }
    // Scans into the same state at every call, so that a test can scan twice and see what is left
    // of the first result.
    std::vector<std::string> scanned_names() {
        state.gamepath = dir.path();
        state.folder = fixture::hold(state.gamepath);
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which a
        // function returning a vector does not allow.
        EXPECT_TRUE(scan_folder(state.catalogue, state.folder, files).status.ok());
        if (state.catalogue.nfiles() > 1) {
            sort_by_time(state.catalogue);
        }
        std::vector<std::string> names;
        for (const auto& entry : state.catalogue.entries) {
            names.push_back(entry.name.string());
        }
        return names;
    }

    // Declared before state and therefore destroyed after it, so the folder outlives the hold that
    // state has on it.
    fixture::TempDir dir;
    fixture::CoreState state;
    FileSystem files;
};

TEST_F(Scan, NewestFirst) {
    put("ten.sgm", 2026, 5, 1, 10, 0, 0);
    put("twelve.sgm", 2026, 5, 1, 12, 0, 0);
    put("eleven.sgm", 2026, 5, 1, 11, 0, 0);
    // The newest file of all, which would come first if names were not filtered.
    put("notes.txt", 2026, 5, 1, 13, 0, 0);
    EXPECT_EQ(scanned_names(), (std::vector<std::string>{"twelve.sgm", "eleven.sgm", "ten.sgm"}));
    EXPECT_EQ(state.catalogue.slot(1).time, "12:00");
}

TEST_F(Scan, EqualTimesKeepListingOrderAndYearsComeFirst) {
    // One second older than the rest, yet with a higher month, day and hour: the year has to weigh
    // most, 20251231235959 against 20260101000000.
    put("b.sgm", 2025, 12, 31, 23, 59, 59);
    for (const char* tied : {"a.sgm", "c.sgm", "d.DBS", "e.sgm", "f.Sgm", "g.sgm"}) {
        put(tied, 2026, 1, 1, 0, 0, 0);
    }
    // The ties come in the order the folder lists them, whatever the file system makes of it.
    std::vector<std::string> expected;
    // The standard leaves the order of a directory listing open, so the expected order is read
    // from the folder instead of being written down.
    for (const auto& item : fs::directory_iterator(dir.path())) {
        if (item.path().filename() != "b.sgm") {
            expected.push_back(item.path().filename().string());
        }
    }
    expected.push_back("b.sgm");
    EXPECT_EQ(scanned_names(), expected);
}

TEST_F(Scan, FolderWithoutSavegamesLeavesNoEntry) {
    put("game1.sGm", 2026, 1, 1, 0, 0, 0);
    // A folder whose name would pass as a savegame's must be left out as well. Finding nothing
    // still counts as a successful scan, which scanned_names checks.
    fs::create_directory(dir / "folder.sgm");
    EXPECT_TRUE(scanned_names().empty());
    EXPECT_EQ(state.catalogue.nfiles(), 0);
}

TEST_F(Scan, ManySavegamesAreAllListed) {
    // The files are empty and their times are not set, as the number of entries alone is checked;
    // a fixed limit below 2500 would show here.
    for (int i = 0; i < 2500; ++i) {
        fixture::write_file(dir / (std::to_string(i) + "s.sgm"), {});
    }
    EXPECT_EQ(scanned_names().size(), 2500u);
}

TEST_F(Scan, RescanStartsAgain) {
    put("a.sgm", 2026, 1, 1, 0, 0, 0);
    put("b.sgm", 2026, 1, 1, 0, 0, 1);
    EXPECT_EQ(scanned_names().size(), 2u);
    fs::remove(dir / "a.sgm");
    // If the second scan added to the first, there would be three names instead of one.
    EXPECT_EQ(scanned_names(), std::vector<std::string>{"b.sgm"});
}

TEST_F(Scan, UnreadableFolderIsReported) {
    state.gamepath = dir / "missing";
    state.folder = fixture::hold(state.gamepath);
    // A leftover entry, to prove that a failed scan empties the catalogue and does not leave the
    // old list standing.
    state.catalogue.entries.push_back({});
    const Status scanned = scan_folder(state.catalogue, state.folder, files).status;
    ASSERT_FALSE(scanned.ok());
    // Looks for the operation's half of the reason only, because the words after the colon differ
    // between systems.
    EXPECT_NE(reason(scanned.error()).find("cannot read the folder"), std::string::npos);
    EXPECT_EQ(state.catalogue.nfiles(), 0);
}

// Many savegames over few seconds: the order is that of comparing the keys as text, newest
// first, with every tie in slot order, also where a key is not fourteen digits.
TEST(SortByTime, NewestFirstAndTiesInSlotOrder) {
    for (const bool odd_key : {false, true}) {
        Catalogue catalogue;
        std::uint32_t seed = 7;
        for (int i = 0; i < 600; ++i) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same keys
            // in every run.
            seed = seed * 1103515245 + 12345;
            // Leaves 0 to 19, so 600 entries share at most 20 keys and ties are plentiful. The
            // first round gives second 12 and, as 12 % 3 is 0, the year 2026: key 20261231235912.
            const int second = static_cast<int>(seed >> 16) % 20;
            catalogue.entries.push_back(make_entry(std::to_string(i) + ".sgm",
                                                   {2026 - second % 3, 12, 31, 23, 59, second}));
        }
        if (odd_key) {
            // As text this key comes first, since its thirteenth digit, 5, beats the 0 or 1 of the
            // others; compared as a number it would come last.
            catalogue.entries[300].sortkey = "2026123123595";  // one digit short
        }
        std::vector<savegame_entry> expected = catalogue.entries;
        // A stable sort by descending key serves as the model: equal keys keep their slot order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.sortkey > b.sortkey; });
        sort_by_time(catalogue);
        ASSERT_EQ(catalogue.entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The names are unique, so comparing them also shows whether ties kept their order,
            // which the keys alone could not.
            ASSERT_EQ(catalogue.entries[i].name, expected[i].name) << "slot " << i + 1;
            ASSERT_EQ(catalogue.entries[i].sortkey, expected[i].sortkey) << "slot " << i + 1;
        }
    }
}

TEST(SelectEntry, JoinsFolderAndNameWithOneSeparator) {
    fixture::CoreState state;
    const char sep = static_cast<char>(fs::path::preferred_separator);
    // Off Windows this is merely a relative path with the component "C:", joined by that system's
    // separator, so the test holds on both.
    state.gamepath = std::string("C:") + sep + "WIZGOLD";
    state.catalogue.entries = {make_entry("GAME1.SGM", {}), make_entry("GAME2.SGM", {})};
    select_entry(state.catalogue, state.gamepath, 2, state.selection);
    EXPECT_EQ(state.selection.selected_name, "GAME2.SGM");
    EXPECT_EQ(state.selection.selected_path().string(),
              std::string("C:") + sep + "WIZGOLD" + sep + "GAME2.SGM");
}

}  // namespace
}  // namespace qlm
