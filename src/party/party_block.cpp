/*
 * Judges and refreshes the six party records, which are counted back from the end of the savegame.
 * holds_party only reads the name fields and accepts input of any length, while refresh_party
 * changes the caller's bytes in place and relies on the length having been checked before.
 */
#include "party/party_block.hpp"

#include <algorithm>
#include <cassert>

#include "core/text.hpp"

namespace qlm::party {

std::string record_name(std::span<const std::uint8_t> record) {
    std::string raw;
    for (std::uint8_t b : record.subspan(kNameOffset, kNameLength)) {
        if (b != 0) {
            raw += static_cast<char>(b);
        }
    }
    return cp1252_to_utf8(raw);
}

namespace {

// In the name fields of a real savegame there are only letters of the code page and the zero
// bytes that pad or split a name.
bool control_byte(std::uint8_t b) {
    return (b >= 0x01 && b <= 0x1F) || b == 0x7F;
}

}  // namespace

bool holds_party(std::span<const std::uint8_t> savegame) {
    if (savegame.size() < kBlockSize) {
        return false;
    }
    bool named = false;
    for (std::size_t k = 0; k < kRecordCount; ++k) {
        const auto name =
            savegame.subspan(record_offset(savegame.size(), k) + kNameOffset, kNameLength);
        // One control byte refuses the whole file, even if an earlier record was named.
        if (std::any_of(name.begin(), name.end(), control_byte)) {
            return false;
        }
        named =
            named || std::any_of(name.begin(), name.end(), [](std::uint8_t b) { return b != 0; });
    }
    return named;
}

PartyNames refresh_party(std::span<std::uint8_t> savegame) {
    assert(savegame.size() >= kMinimumLength);
    PartyNames names;
    for (std::size_t k = 0; k < kRecordCount; ++k) {
        // In a file of 3600 bytes record 0 starts at 96 and record 5 at 3016, ending exactly at
        // the file's end.
        const auto record = savegame.subspan(record_offset(savegame.size(), k), kRecordSize);
        names[k] = record_name(record);
        for (std::size_t o : refill_offsets) {
            // Copied byte by byte, so the byte order never matters: 26 and 27 go to 24 and 25.
            record[o] = record[o + 2];
            record[o + 1] = record[o + 3];
        }
        std::fill_n(record.begin() + kClearedOffset, kClearedLength, std::uint8_t{0});
    }
    return names;
}

}  // namespace qlm::party
