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

// Printable in Windows-1252: no control character and none of the code page's five holes.
bool printable(std::uint8_t b) {
    return b >= 0x20 && b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D;
}

enum class NameField { empty, name, garbage };

NameField name_field(std::span<const std::uint8_t> record) {
    const auto name = record.subspan(kNameOffset, kNameLength);
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    if (!std::all_of(name.begin(), end, printable) ||
        !std::all_of(end, name.end(), [](std::uint8_t b) { return b == 0; })) {
        return NameField::garbage;
    }
    return end == name.begin() ? NameField::empty : NameField::name;
}

// Real characters never have a current value above its maximum; the refresh would mend one
// that does, so a few are let pass, but a record full of them is no character.
constexpr int kMostValuesAboveMaximum = 2;

bool character_record(std::span<const std::uint8_t> record) {
    if (record[kRaceOffset] > kLastRace || record[kSexOffset] > kLastSex ||
        record[kProfessionOffset] > kLastProfession) {
        return false;
    }
    int above = 0;
    for (std::size_t o : refill_offsets) {
        const unsigned current = record[o] | (record[o + 1] << 8);
        const unsigned maximum = record[o + 2] | (record[o + 3] << 8);
        above += current > maximum ? 1 : 0;
    }
    return above <= kMostValuesAboveMaximum;
}

}  // namespace

bool holds_party(std::span<const std::uint8_t> savegame) {
    if (savegame.size() < kBlockSize) {
        return false;
    }
    bool named = false;
    for (std::size_t k = 0; k < kRecordCount; ++k) {
        const auto record = savegame.subspan(record_offset(savegame.size(), k), kRecordSize);
        switch (name_field(record)) {
            case NameField::garbage:
                return false;
            case NameField::empty:
                break;
            case NameField::name:
                if (!character_record(record)) {
                    return false;
                }
                named = true;
                break;
        }
    }
    return named;
}

void refresh_record(std::span<std::uint8_t> record) {
    assert(record.size() == kRecordSize);
    for (std::size_t o : refill_offsets) {
        record[o] = record[o + 2];
        record[o + 1] = record[o + 3];
    }
    std::fill_n(record.begin() + kClearedOffset, kClearedLength, std::uint8_t{0});
}

void refresh_party(std::span<std::uint8_t> savegame) {
    assert(savegame.size() >= kMinimumLength);
    for (std::size_t k = 0; k < kRecordCount; ++k) {
        refresh_record(savegame.subspan(record_offset(savegame.size(), k), kRecordSize));
    }
}

}  // namespace qlm::party
