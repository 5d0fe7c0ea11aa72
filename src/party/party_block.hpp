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

// Offset of record k (0..5) in a file of the given length; the length must be at least
// kBlockSize.
constexpr std::size_t record_offset(std::size_t file_length, std::size_t k) {
    return file_length - kBlockSize + kRecordSize * k;
}

// The record's name: its seven name bytes with every zero byte dropped, decoded from
// Windows-1252 to UTF-8.
std::string record_name(std::span<const std::uint8_t> record);

// Whether the last kBlockSize bytes hold a party of characters, told from the name fields
// alone: no control byte (0x01-0x1F, 0x7F) in any of the six, and at least one record named.
// Zero bytes may stand anywhere in a name, and every other byte is a letter of the code page.
// The game's own data files (which share the .DBS ending) and another game's savegames have
// control bytes or no name there; the values are never looked at, since a real character may
// carry more than its maximum. A file shorter than kBlockSize holds no party.
bool holds_party(std::span<const std::uint8_t> savegame);

// The six names of a party, in record order.
using PartyNames = std::array<std::string, kRecordCount>;

// Refreshes all six records of a whole savegame held in memory: in each, every maximum is
// copied over its current value and the cleared run is zeroed. The savegame must be at least
// kMinimumLength bytes long; its length never changes. Returns the names of the records, for
// the status lines.
PartyNames refresh_party(std::span<std::uint8_t> savegame);

}  // namespace qlm::party
