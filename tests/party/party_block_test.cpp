#include "party/party_block.hpp"

#include <gtest/gtest.h>

#include <set>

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

// Positions a refresh may change in one record: the current halves of the pairs and the run.
std::set<std::size_t> changed_positions() {
    std::set<std::size_t> positions;
    for (std::size_t o : refill_offsets) {
        positions.insert({o, o + 1});
    }
    for (std::size_t i = 0; i < kClearedLength; ++i) {
        positions.insert(kClearedOffset + i);
    }
    return positions;
}

TEST(PartyBlock, RefreshChangesOnlyTheNamedFields) {
    const auto changed = changed_positions();
    for (std::size_t length : {std::size_t{3600}, std::size_t{17000}}) {
        const Bytes before = fixture::make_savegame(length);
        Bytes after = before;
        refresh_party(after);
        ASSERT_EQ(after.size(), before.size());

        const std::size_t block = length - kBlockSize;
        for (std::size_t i = 0; i < block; ++i) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " before the party block";
        }
        for (std::size_t k = 0; k < kRecordCount; ++k) {
            const std::size_t base = record_offset(length, k);
            for (std::size_t o : refill_offsets) {
                EXPECT_EQ(after[base + o], before[base + o + 2]) << "record " << k << " pair " << o;
                EXPECT_EQ(after[base + o + 1], before[base + o + 3]);
            }
            for (std::size_t i = 0; i < kClearedLength; ++i) {
                EXPECT_EQ(after[base + kClearedOffset + i], 0) << "record " << k;
            }
            for (std::size_t i = 0; i < kRecordSize; ++i) {
                if (!changed.contains(i)) {
                    ASSERT_EQ(after[base + i], before[base + i]) << "record " << k << " byte " << i;
                }
            }
        }
    }
}

TEST(PartyBlock, RefreshDoesNotCompareValues) {
    Bytes record(kRecordSize, 0);
    // Current above maximum, and a pair already equal.
    const std::uint8_t above[] = {0xFF, 0x7F, 0x10, 0x00};
    const std::uint8_t equal[] = {0x22, 0x01, 0x22, 0x01};
    std::copy(std::begin(above), std::end(above), record.begin() + 24);
    std::copy(std::begin(equal), std::end(equal), record.begin() + 28);
    refresh_record(record);
    EXPECT_EQ(record[24], 0x10);
    EXPECT_EQ(record[25], 0x00);
    EXPECT_EQ(record[28], 0x22);
    EXPECT_EQ(record[29], 0x01);
}

TEST(PartyBlock, SecondRefreshChangesNothing) {
    Bytes once = fixture::make_savegame(5000);
    refresh_party(once);
    Bytes twice = once;
    refresh_party(twice);
    EXPECT_EQ(twice, once);
}

}  // namespace
}  // namespace qlm::party
