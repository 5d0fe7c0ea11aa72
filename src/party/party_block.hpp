#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Where a savegame keeps its party, and the in-memory refresh of it. The block is found from
// the file's length alone; no byte outside the fields named here is ever changed.
namespace qlm::party {

inline constexpr std::size_t kRecordCount = 6;
inline constexpr std::size_t kRecordSize = 584;
inline constexpr std::size_t kBlockSize = kRecordCount * kRecordSize;  // 3504
// At least 96 bytes precede the party block in any real savegame.
inline constexpr std::size_t kMinimumLength = 3600;
// Real savegames are 14 to 17 KB. A file a thousand times that size is no savegame, and is
// refused before it is read: memory and the time to copy it stay small whatever lies there.
inline constexpr std::size_t kMaximumLength = 16 * 1024 * 1024;

inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameLength = 7;

// Each refill pair holds the current value in its first two bytes and the maximum in the
// next two. Offsets 32 and 36 are not pairs.
inline constexpr std::array<std::size_t, 8> refill_offsets = {24, 28, 40, 44, 48, 52, 56, 60};

inline constexpr std::size_t kClearedOffset = 358;
inline constexpr std::size_t kClearedLength = 10;

// A character's race, sex and profession, each one byte; only the party check reads them.
inline constexpr std::size_t kRaceOffset = 567;
inline constexpr std::size_t kSexOffset = 568;
inline constexpr std::size_t kProfessionOffset = 569;
inline constexpr std::uint8_t kLastRace = 10;
inline constexpr std::uint8_t kLastSex = 1;
inline constexpr std::uint8_t kLastProfession = 13;

// Offset of record k (0..5) in a file of the given length; the length must be at least
// kBlockSize.
constexpr std::size_t record_offset(std::size_t file_length, std::size_t k) {
    return file_length - kBlockSize + kRecordSize * k;
}

// The record's name: its seven name bytes with every zero byte dropped, decoded from
// Windows-1252 to UTF-8.
std::string record_name(std::span<const std::uint8_t> record);

// Whether the last kBlockSize bytes hold a party of characters, and not the tail of one of the
// game's data files (which share the savegames' .DBS ending): at least one record is named,
// every name is printable characters padded with zero bytes, and every named record has a
// race, sex and profession the games know and at most a few current values above their
// maximum. An unnamed record (a smaller party) is allowed as it is. The savegame must be at
// least kBlockSize bytes long.
bool holds_party(std::span<const std::uint8_t> savegame);

// Copies each maximum over its current value and zeroes the cleared run of one record.
void refresh_record(std::span<std::uint8_t> record);

// Refreshes all six records of a whole savegame held in memory; the savegame must be at least
// kMinimumLength bytes long. Its length never changes.
void refresh_party(std::span<std::uint8_t> savegame);

}  // namespace qlm::party
