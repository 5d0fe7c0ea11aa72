#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Savegames made by our own code, for the tests and the demo folder: every byte outside the
// party fields holds a recognisable pattern, the characters are wounded (current below
// maximum) and poisoned (a non-zero cleared run).
namespace qlm::fixture {

using Bytes = std::vector<std::uint8_t>;

// Six names of at most seven Windows-1252 bytes each.
using PartyNames = std::array<std::string, 6>;

inline const PartyNames kDefaultParty = {"Brannoc", "Ilsa", "Mordwen", "Tavi", "Quill", "Ysolde"};

Bytes make_savegame(std::size_t length, const PartyNames& names = kDefaultParty,
                    std::uint32_t seed = 1);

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
