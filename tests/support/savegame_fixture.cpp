/*
 * Builds the savegames and look-alike data files the tests work on, and works out what a refresh
 * must leave of them. make_savegame puts seeded filler before a copy of the golden party block and
 * writes its own names in; as_refreshed goes the other way, recognising that block and swapping in
 * the golden refreshed one around the names. Both measure the block from the end of the file, so
 * files of different lengths compare alike. The rest writes, reads, dates and lists files, inside
 * temporary folders that clean up after themselves.
 */
#include "savegame_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include "party/party_block.hpp"
#include "platform/platform.hpp"

namespace qlm::fixture {
namespace fs = std::filesystem;

namespace {

// The party block as its description lays it out, for the fixture's own use: the savegames the
// tests compare must not learn it from the program's constants, which those tests check.
constexpr std::size_t kBlock = 3504;
// Six records fill the block exactly: 6 * 584 = 3504.
constexpr std::size_t kRecord = 584;
constexpr std::size_t kNameLength = 7;

// Takes an offset from the block's start. Offset 590 is byte 6 of the second record, still its
// name; 591 is byte 7 and no longer is.
bool in_a_name(std::size_t in_block) {
    return in_block % kRecord < kNameLength;
}

}  // namespace

Bytes make_savegame(std::size_t length, const PartyNames& names, std::uint32_t seed) {
    Bytes bytes(length);
    // A cheap generator for the filler, so that large files are quick to make in debug builds.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL ^ seed;
    // The shifts would keep a zero state at zero for ever; the 32-bit seed cannot cancel the
    // constant's upper half, so the state starts non-zero.
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Gives 1 to 255, so the filler holds no zero byte.
        b = static_cast<std::uint8_t>(state % 255 + 1);
    }
    // Must come before the block's start is computed, which would otherwise lie before the first
    // byte.
    if (length < kBlock) {
        return bytes;
    }
    const Bytes& golden = golden_savegame();
    const auto block = bytes.end() - kBlock;
    std::copy(golden.end() - kBlock, golden.end(), block);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto name = block + static_cast<std::ptrdiff_t>(kRecord * k);
        // Cleared first, so that a shorter name leaves nothing of the golden one: "Ilsa" is
        // followed by three zeros. A seven-byte name fills the field and has no terminator.
        std::fill_n(name, kNameLength, std::uint8_t{0});
        std::copy_n(names[k].begin(), std::min(names[k].size(), kNameLength), name);
    }
    return bytes;
}

Bytes as_refreshed(const Bytes& savegame) {
    if (savegame.size() < kBlock) {
        throw std::invalid_argument("shorter than a party block");
    }
    const std::size_t at = savegame.size() - kBlock;
    // Whether the savegame's party block is the one of the given golden file, names aside.
    const auto has_block_of = [&](const Bytes& golden) {
        const std::size_t golden_at = golden.size() - kBlock;
        for (std::size_t i = 0; i < kBlock; ++i) {
            if (!in_a_name(i) && savegame[at + i] != golden[golden_at + i]) {
                return false;
            }
        }
        return true;
    };
    const Bytes& refreshed = golden_refreshed();
    // Tested first because a refreshed block would fail the comparison with the unrefreshed one
    // below and throw.
    if (has_block_of(refreshed)) {
        return savegame;  // refreshed already: a second refresh changes nothing
    }
    if (!has_block_of(golden_savegame())) {
        throw std::invalid_argument("not a savegame of make_savegame: its party block differs");
    }
    Bytes expected = savegame;
    const std::size_t golden_at = refreshed.size() - kBlock;
    for (std::size_t i = 0; i < kBlock; ++i) {
        if (!in_a_name(i)) {
            // Name bytes are skipped, so the savegame's own names survive in the copy.
            expected[at + i] = refreshed[golden_at + i];
        }
    }
    return expected;
}

// The vector starts zeroed, so all_zero needs no work and control_names writes just its few bytes
// per record.
Bytes make_data_file(std::size_t length, DataFileKind kind, std::uint32_t seed) {
    Bytes bytes(length);
    std::uint64_t state = 0x2545F4914F6CDD1DULL ^ seed;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    switch (kind) {
        case DataFileKind::random_bytes:
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(next());
            }
            break;
        case DataFileKind::control_names:
            // Mostly zeros, as a table of the game's own: small numbers where names would be.
            for (std::size_t k = 0; k < party::kRecordCount && length >= party::kBlockSize; ++k) {
                auto* record = bytes.data() + party::record_offset(length, k);
                // 1 to 31, so the first name byte is a control character and not an empty name's
                // zero.
                record[0] = static_cast<std::uint8_t>(1 + next() % 0x1F);
                record[3] = static_cast<std::uint8_t>(next() % 0x20);
                for (std::size_t o : party::refill_offsets) {
                    record[o] = static_cast<std::uint8_t>(next());  // current above maximum 0
                }
            }
            break;
        case DataFileKind::all_zero:
            break;
    }
    return bytes;
}

void write_file(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since it leaves the stream failed.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

Bytes read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    Bytes bytes(static_cast<std::size_t>(fs::file_size(file)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Fewer bytes than the size promised fail the stream; an empty file passes and gives an empty
    // vector.
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return bytes;
}

void set_local_mtime(const fs::path& file, int year, int month, int day, int hour, int minute,
                     int second) {
    std::tm local{};
    // Years count from 1900 and months from 0: December 2026 becomes 126 and 11.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime find out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    const auto sys = std::chrono::system_clock::from_time_t(seconds);
    fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("qlm-test-" + std::to_string(random()));
        // False means the name is taken, so another number is tried; path_ is set only to a folder
        // made here, which the destructor may delete.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Files a test made read-only must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows a link and could alter a file outside the folder.
        if (!it->is_symlink()) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> names = file_names(folder);
    std::erase_if(names,
                  [](const std::string& name) { return !platform::is_temporary_name(name); });
    return names;
}

}  // namespace qlm::fixture
