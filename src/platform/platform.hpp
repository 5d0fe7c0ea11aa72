#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

// The operating-system services the rest of the program relies on. One implementation for
// POSIX systems and one for Windows; nothing outside this folder calls the OS directly.
namespace qlm::platform {

using Bytes = std::vector<std::uint8_t>;

// A file's last-modification time as local wall-clock time.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Who may do what with a file, as replace_file copies it onto the file's new content: the
// mode, owner and group on POSIX systems, the attributes on Windows.
struct Permissions {
    bool known = false;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// Which file a path named when it was read and how it was then: enough to tell later whether
// it is still that file, unchanged.
struct FileIdentity {
    std::uint64_t device = 0;  // the volume's serial number on Windows
    std::uint64_t inode = 0;   // the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970 (100 ns ticks since 1601 on Windows)
    std::uint32_t links = 1;    // how many names (hard links) the file has
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// An extended attribute of a file; on Linux its access control list is one of them
// ("system.posix_acl_access").
struct Attribute {
    std::string name;
    Bytes value;
};

// A whole file, from one opening of it: its bytes, who may do what with it, which file it was
// and the extended attributes it had.
struct FileContent {
    Bytes bytes;
    Permissions permissions;
    FileIdentity identity;
    std::vector<Attribute> attributes;
};

struct FileEntry {
    std::filesystem::path name;  // without its folder
    LocalTime modified;
};

// A file name as the system spells it (UTF-16 on Windows), looked at where the listing holds it.
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

// Which names a listing wants; only those are looked at further.
using NameFilter = bool (*)(NativeName name);

// What a listing does with the temporaries a killed refresh left in the folder.
enum class Leftovers { keep, remove };

// The plain files directly inside a folder (links followed, folders left out) whose names pass
// the filter, in the order the folder lists them. Only the files that pass are asked for their
// time, which keeps large folders cheap. With Leftovers::remove, every temporary met on the way
// goes by the rule of remove_if_stale_temporary, so that a scan reads the folder once. Where
// has_savegame is given, it is set to what has_savegame(folder) answers, found in the same pass
// where the system allows it.
Result<std::vector<FileEntry>> list_files(const std::filesystem::path& folder,
                                          NameFilter wanted = nullptr,
                                          Leftovers leftovers = Leftovers::keep,
                                          bool* has_savegame = nullptr);

// Whether the folder holds a plain, visible file named *.sgm or *.dbs in any case.
bool has_savegame(const std::filesystem::path& folder);

// Reads a file whole (a link is followed); its length is the one it had when opened. Opening
// never waits (a pipe named like a file is refused as no file), and a file longer than
// size_limit is refused before anything of it is read.
Result<FileContent> read_file(const std::filesystem::path& file,
                              std::uint64_t size_limit = UINT64_MAX);

// Which file a path names now (a link is followed).
Result<FileIdentity> identify(const std::filesystem::path& file);

// Refuses a file its owner may not write (or that carries the read-only attribute): a rename
// over it would quietly bypass that protection.
Status check_writable(const std::filesystem::path& file);

// The file a path names in the end: a link is followed to the real file (so that it can be
// replaced where it lies and the link stays a link); any other path is returned as it is.
Result<std::filesystem::path> real_file(const std::filesystem::path& file);

// A replace that failed. Either target still holds its old content, or the new content is
// already in place and only the folder could not be synced (it may not survive a power cut).
struct ReplaceFailure {
    Failure failure;
    bool new_content_in_place = false;
};
using Replaced = Result<Done, ReplaceFailure>;

// Replaces target with bytes so that, whatever fails, target holds either its old content or
// wholly the new one: a temporary file beside it is written, synced, renamed over target and
// the folder synced. The new file keeps what model had, where that is known: its mode (plus
// the owner's write permission when owner_writable is set), owner, group and extended
// attributes; where one of them cannot be kept, nothing is replaced. A file system without
// permissions or owners at all (FAT) has none to keep. With must_be_unchanged, target must
// still be the file model was read from, with the same bytes, just before it is replaced
// (another program may have written it meanwhile). On failure no temporary is left.
Replaced replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                      const FileContent& model, bool owner_writable, bool must_be_unchanged);

// Swaps the contents of two files in one step, so that whatever fails or crashes, each holds
// either its old content or wholly the other's: first and second must still be the files their
// models were read from, with the same bytes, and then trade places (each file keeps its own
// mode, owner and attributes, which go with it); their folders are synced. Where the system or
// the file system cannot swap two names at once, or the two lie on different volumes, nothing
// is changed and the failure's cause is Cause::not_supported.
Replaced exchange_files(const std::filesystem::path& first, const FileContent& first_model,
                        const std::filesystem::path& second, const FileContent& second_model);

// Whether replace_file could give a new file beside target what model has, tried on an empty
// temporary that is removed again: it fails as replace_file would before writing anything.
Status check_replaceable(const std::filesystem::path& target, const FileContent& model,
                         bool owner_writable);

// Removes the temporaries an earlier, killed run of replace_file left in folder; returns how
// many were removed. Anything else in the folder is left alone, and so is a temporary that a
// running replace_file (of this or another process) is still writing.
int remove_stale_temporaries(const std::filesystem::path& folder);

// The rule for one temporary: folder/name is removed only where it is a plain file named like
// our temporaries that no running replace_file holds. The writer holds an exclusive lock on its
// temporary (on Windows: keeps it open without sharing) from creation until it is renamed or
// removed; the cleanup takes that lock without waiting, checks that the name still names the
// file it locked, and only then removes it. Returns whether it was removed.
bool remove_if_stale_temporary(const std::filesystem::path& folder,
                               const std::filesystem::path& name);

#ifndef _WIN32
// The same, for the entry name of the folder open at dir_fd, as a folder listing meets it.
bool remove_if_stale_temporary_at(int dir_fd, const char* name);
#endif

// Whether a file name is one of replace_file's temporaries.
bool is_temporary_name(std::string_view name);

// What a path names, links followed: the savegame folder, a file in it, or something else
// (a device, a pipe). A path that cannot be looked at fails with the system's reason.
enum class PathKind { folder, file, other };
Result<PathKind> path_kind(const std::filesystem::path& path);

// The folder holding the running executable, links resolved.
Result<std::filesystem::path> executable_folder();

// The folder the program was started from: that of the path it was started by (argv[0]), so
// that a link to the program placed in a savegame folder works there; links are not resolved.
// A bare name was found on the search path, typed in a terminal: the current folder. Where
// nothing is known (no argv[0]), the executable's own folder. On Windows argv[0] is read from
// the wide command line, where a console (cmd) keeps the name as it was typed.
Result<std::filesystem::path> program_folder(const char* started_as);

// The arguments after the program's name as the system passed them; on Windows read from the
// wide command line, so that any folder name survives.
std::vector<std::filesystem::path> program_arguments(int argc, char** argv);

// Lets the answers to --version and --help reach the terminal the program was typed in. A
// Windows window program has no console of its own: it writes to the one it was started from,
// where its output is not redirected already. Elsewhere there is nothing to do. False where
// no terminal can be reached (a Windows program started from Explorer or a shortcut).
bool attach_to_terminal();

// Shows an answer that has no terminal to go to, in a message box of its own; refused says
// whether it tells of a wrong command line.
void show_answer(std::string_view text, bool refused);

// A folder named on the command line, made absolute against the current folder, without a
// trailing separator.
Result<std::filesystem::path> absolute_folder(const std::filesystem::path& folder);

// The temporary files replace_file makes carry this prefix and suffix; is_temporary_name and
// the cleanup must agree with the names replace_file makes, or a killed run's leftovers stay
// (or, worse, a player's file is taken for one).
inline constexpr const char* kTempPrefix = ".qlm_";
inline constexpr const char* kTempSuffix = ".tmp";

}  // namespace qlm::platform
