#include "party/party_block.hpp"

#include <gtest/gtest.h>

#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm::party {
namespace {

using fixture::Bytes;

TEST(PartyBlock, RecordsSitAtTheEndOfTheFile) {
    struct Case {
        std::size_t length;
        std::size_t record;
        std::size_t offset;
    };
    for (const Case c :
         {Case{3600, 0, 96}, Case{3600, 5, 3600 - 584}, Case{17000, 3, 17000 - 3504 + 1752},
          Case{17000, 5, 17000 - 584}, Case{3504, 0, 0}}) {
        EXPECT_EQ(record_offset(c.length, c.record), c.offset)
            << c.length << " record " << c.record;
    }
}

TEST(PartyBlock, NameKeepsEveryNonZeroByteOfSeven) {
    struct Case {
        std::string bytes;  // the record's first eight bytes
        std::string name;
    };
    const Case cases[] = {
        {std::string(8, '\0'), ""},
        {std::string("A\0B\0\0\0\0\0", 8), "AB"},
        {std::string("\0\0Tavi\0\0", 8), "Tavi"},
        {"MordwenX", "Mordwen"},  // the eighth byte is not part of the name
        {std::string("Ren\xE9\0\0\0\0", 8), "Ren\xC3\xA9"},
        {std::string("\x80\x8A\0\0\0\0\0\0", 8), "\xE2\x82\xAC\xC5\xA0"},
    };
    for (const Case& c : cases) {
        Bytes record(kRecordSize, 0x55);
        std::copy(c.bytes.begin(), c.bytes.end(), record.begin());
        EXPECT_EQ(record_name(record), c.name);
    }
}

// Records counted from the end of the file: the shortest savegame and a larger one get the
// golden pair's refreshed block (as_refreshed builds it from tests/data), and nothing else moves.
TEST(PartyBlock, RefreshOfAnyLengthGivesTheGoldenRefreshedBlock) {
    for (std::size_t length : {std::size_t{3600}, std::size_t{17000}}) {
        Bytes file = fixture::make_savegame(length);
        const Bytes expected = fixture::as_refreshed(file);
        refresh_party(file);
        EXPECT_TRUE(fixture::same_bytes(file, expected)) << length << " bytes";
    }
}

TEST(PartyBlock, RefreshDoesNotCompareValues) {
    Bytes file(3600, 0);
    const auto record = file.begin() + 96;  // record 0 of the shortest savegame
    // Current above maximum, and a pair already equal.
    const std::uint8_t above[] = {0xFF, 0x7F, 0x10, 0x00};
    const std::uint8_t equal[] = {0x22, 0x01, 0x22, 0x01};
    std::copy(std::begin(above), std::end(above), record + 24);
    std::copy(std::begin(equal), std::end(equal), record + 28);
    refresh_party(file);
    EXPECT_EQ(record[24], 0x10);
    EXPECT_EQ(record[25], 0x00);
    EXPECT_EQ(record[28], 0x22);
    EXPECT_EQ(record[29], 0x01);
}

// The golden pair was laid out from the description, not by this code.
TEST(PartyBlock, RefreshTurnsTheGoldenSavegameIntoItsRefreshedForm) {
    Bytes file = fixture::golden_savegame();
    const PartyNames names = refresh_party(file);
    EXPECT_TRUE(fixture::same_bytes(file, fixture::golden_refreshed()));
    EXPECT_EQ(names, (PartyNames{"Brannoc", "Ilsa", "Mordwen", "Tavi", "Quill", "Ysolde"}));
}

TEST(PartyBlock, SecondRefreshChangesNothing) {
    Bytes once = fixture::make_savegame(5000);
    refresh_party(once);
    Bytes twice = once;
    refresh_party(twice);
    EXPECT_TRUE(fixture::same_bytes(twice, once));
}

// The layout written out by hand, independent of the constants above: in a 4000-byte file
// the party starts at 496, and in record 2 (at 1664) every field is set to a known value.
TEST(PartyBlock, RefreshRewritesExactlyTheseBytes) {
    Bytes file(4000, 0xA5);
    const std::size_t r = 1664;  // record 2: 4000 - 3504 + 2 * 584
    struct Pair {
        std::size_t at;
        std::uint8_t current_low, current_high, maximum_low, maximum_high;
    };
    const Pair pairs[] = {
        {24, 0x01, 0x00, 0x10, 0x00}, {28, 0x02, 0x00, 0x20, 0x00}, {40, 0x03, 0x00, 0x30, 0x01},
        {44, 0x04, 0x00, 0x40, 0x01}, {48, 0x05, 0x00, 0x50, 0x02}, {52, 0x06, 0x00, 0x60, 0x02},
        {56, 0x07, 0x00, 0x70, 0x03}, {60, 0x08, 0x00, 0x80, 0x03},
    };
    for (const Pair& p : pairs) {
        file[r + p.at] = p.current_low;
        file[r + p.at + 1] = p.current_high;
        file[r + p.at + 2] = p.maximum_low;
        file[r + p.at + 3] = p.maximum_high;
    }
    Bytes expected = file;
    for (const Pair& p : pairs) {
        expected[r + p.at] = p.maximum_low;
        expected[r + p.at + 1] = p.maximum_high;
    }
    // Every record's current values (offsets 24..31 and 40..63 of each) and its run 358..367.
    for (std::size_t record = 496; record < 4000; record += 584) {
        for (std::size_t o : {24, 28, 40, 44, 48, 52, 56, 60}) {
            expected[record + o] = file[record + o + 2];
            expected[record + o + 1] = file[record + o + 3];
        }
        for (std::size_t i = 358; i <= 367; ++i) {
            expected[record + i] = 0;
        }
    }
    refresh_party(file);
    ASSERT_TRUE(fixture::same_bytes(file, expected));
    // Offsets 32 to 39 are no pairs: with 0xA5 everywhere else they keep it.
    EXPECT_EQ(file[r + 32], 0xA5);
    EXPECT_EQ(file[r + 357], 0xA5);
    EXPECT_EQ(file[r + 368], 0xA5);
    EXPECT_EQ(file[r + 24], 0x10);
    EXPECT_EQ(file[r + 62], 0x80);
}

// A party of six with record k's seven name bytes replaced.
Bytes with_name(Bytes file, std::size_t k, const std::string& seven) {
    const std::size_t r = record_offset(file.size(), k);
    std::fill_n(file.begin() + static_cast<long>(r), kNameLength, std::uint8_t{0});
    std::copy_n(seven.begin(), std::min(seven.size(), kNameLength),
                file.begin() + static_cast<long>(r));
    return file;
}

// Every current value of record k far above its maximum, as items or spells may leave it.
Bytes with_values_above_maximum(Bytes file, std::size_t k) {
    const std::size_t r = record_offset(file.size(), k);
    for (std::size_t o : refill_offsets) {
        file[r + o] = 0xFF;  // current 0xFFFF, maximum 0x0001
        file[r + o + 1] = 0xFF;
        file[r + o + 2] = 0x01;
        file[r + o + 3] = 0x00;
    }
    return file;
}

TEST(PartyCheck, RestsOnTheNameFieldsAlone) {
    using fixture::DataFileKind;
    const Bytes party = fixture::make_savegame(15000);
    Bytes one_named = party;
    for (std::size_t k = 1; k < kRecordCount; ++k) {
        one_named = with_name(one_named, k, "");
    }
    Bytes all_above = party;
    for (std::size_t k = 0; k < kRecordCount; ++k) {
        all_above = with_values_above_maximum(all_above, k);
    }
    Bytes eighth_byte_control = with_name(party, 2, "BRANNOC");
    eighth_byte_control[record_offset(eighth_byte_control.size(), 2) + kNameLength] = 0x01;
    struct Case {
        const char* title;
        Bytes bytes;
        bool holds_party;
    };
    const Case cases[] = {
        {"a party of six", party, true},
        {"the shortest savegame", fixture::make_savegame(3600), true},
        {"one named record, five empty", one_named, true},
        {"A, zero, B: the name AB", with_name(party, 0, std::string("A\0B", 3)), true},
        {"zeros before a name", with_name(party, 1, std::string("\0\0Tavi", 6)), true},
        {"a zero inside a name", with_name(party, 1, std::string("Ta\0vi", 5)), true},
        {"seven letters and a control byte after them", eighth_byte_control, true},
        {"DOS code-page letters", with_name(party, 3, "\x81\x8D\x8F\x90\x9D"), true},
        {"spaces only", with_name(party, 4, "   "), true},
        {"every value of every record above its maximum", all_above, true},

        {"random bytes, as a packed data file",
         fixture::make_data_file(368320, DataFileKind::random_bytes), false},
        {"other random bytes", fixture::make_data_file(52448, DataFileKind::random_bytes, 7),
         false},
        {"zeros with control bytes for names",
         fixture::make_data_file(10720, DataFileKind::control_names), false},
        {"all zero", fixture::make_data_file(9368, DataFileKind::all_zero), false},
        {"every name empty", with_name(one_named, 0, ""), false},
        {"shorter than a party", Bytes(kBlockSize - 1, 'A'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holds_party(c.bytes), c.holds_party) << c.title;
    }
}

TEST(PartyCheck, EveryByteFromSpaceUpIsALetterAndEveryControlByteRefuses) {
    const Bytes party = fixture::make_savegame(6000);
    for (int b = 0x01; b <= 0xFF; ++b) {
        const bool control = b < 0x20 || b == 0x7F;
        // Alone, and in the middle of a name, in a different record each time.
        const std::size_t k = static_cast<std::size_t>(b) % kRecordCount;
        const std::string alone(1, static_cast<char>(b));
        const std::string inside = std::string("Il") + static_cast<char>(b) + "sa";
        EXPECT_EQ(holds_party(with_name(party, k, alone)), !control) << "byte " << b;
        EXPECT_EQ(holds_party(with_name(party, k, inside)), !control) << "byte " << b;
        // A control byte in the padding of a name counts as much as one inside it.
        EXPECT_EQ(holds_party(with_name(party, k, std::string("Ilsa\0\0", 6) + alone)), !control)
            << "byte " << b;
    }
}

}  // namespace
}  // namespace qlm::party
