#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Savegames made by our own code, for the tests and the demo folder. Their party block is the
// one of the golden pair (tests/data): the characters are wounded (current below maximum) and
// poisoned (a non-zero cleared run), and every byte a refresh must leave holds a pattern.
namespace qlm::fixture {

using Bytes = std::vector<std::uint8_t>;

// Six names of at most seven Windows-1252 bytes each.
using PartyNames = std::array<std::string, 6>;

inline const PartyNames kDefaultParty = {"Brannoc", "Ilsa", "Mordwen", "Tavi", "Quill", "Ysolde"};

// The golden pair of tests/data: a savegame laid out byte by byte from the description of the
// party block, and the same savegame as a refresh must leave it. Neither is made by the
// program's code, so they are what the refresh tests compare with.
const Bytes& golden_savegame();
const Bytes& golden_refreshed();

// A savegame of the given length: filler that depends on the seed, then the golden party block
// with the given names. A file shorter than a party block is filler only.
Bytes make_savegame(std::size_t length, const PartyNames& names = kDefaultParty,
                    std::uint32_t seed = 1);

// What a refresh must make of a savegame make_savegame made (or of its refreshed form): its own
// bytes before the party block and its names, the golden refreshed block everywhere else.
// Throws for any other file.
Bytes as_refreshed(const Bytes& savegame);

// Look-alikes of the game's own data files, which end in .DBS like savegames.
enum class DataFileKind {
    random_bytes,   // compressed or packed data
    control_names,  // tables: zeros, with small numbers where a party's names would be
    all_zero,       // an empty table
};
Bytes make_data_file(std::size_t length, DataFileKind kind, std::uint32_t seed = 1);

void write_file(const std::filesystem::path& file, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& file);

// Sets a file's last-modification time to the given local time.
void set_local_mtime(const std::filesystem::path& file, int year, int month, int day, int hour,
                     int minute, int second);

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

// The names of the files directly in a folder, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

// The refresh's temporaries directly in a folder, sorted: empty when none was left.
std::vector<std::string> temporaries_in(const std::filesystem::path& folder);

}  // namespace qlm::fixture
