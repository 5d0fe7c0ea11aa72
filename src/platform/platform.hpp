#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

// The operating-system services the rest of the program relies on, written once in
// platform_common.cpp over the per-system steps of os.hpp; nothing outside this folder calls
// the OS directly.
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
    std::int64_t changed = 0;   // the status change time, as modified (the write time on Windows)
    bool folder = false;        // a folder, not a file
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
    std::uint32_t flags = 0;  // the inode flags (chattr) on Linux
    // Whether it belongs to the user running the program (on Windows: to the user or to the
    // owner the user's new files are given); a file system without owners gives every file to
    // whoever reads it.
    bool ours = false;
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

// The one system-dependent type the services show: what a held folder is held by, and the
// value that holds nothing.
#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE
// INVALID_HANDLE_VALUE, without windows.h here.
inline const NativeHandle kNoHandle =
    reinterpret_cast<NativeHandle>(-1);  // NOLINT(performance-no-int-to-ptr)
#else
using NativeHandle = int;  // a descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

// A folder opened once and held: every name is looked up in it, never through its path again,
// so that a folder renamed or swapped for a link meanwhile cannot redirect a write. On Windows
// it is held without delete sharing, so that nobody can rename it while it is open. The path is
// kept for the messages (and, on Windows, to name the files of a folder that cannot move).
class Folder {
  public:
    Folder() = default;
    Folder(std::filesystem::path path, NativeHandle handle)
        : path_(std::move(path)), handle_(handle) {}
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    bool is_open() const;
    const std::filesystem::path& path() const { return path_; }
    NativeHandle handle() const { return handle_; }

  private:
    std::filesystem::path path_;
    NativeHandle handle_ = kNoHandle;
};

// Opens a folder to hold it (a link to a folder is followed once, here).
Result<Folder> open_folder(const std::filesystem::path& path);

// A file opened once and held while this lives, so that the file whose owner and type were
// judged is the one read, whatever is renamed into its name meanwhile. On Linux it is held
// without being opened for reading or writing (a device's own open may already act).
class HeldFile {
  public:
    HeldFile() = default;
    explicit HeldFile(NativeHandle handle) : handle_(handle) {}
    HeldFile(HeldFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    bool is_open() const { return handle_ != kNoHandle; }
    NativeHandle handle() const { return handle_; }

  private:
    NativeHandle handle_ = kNoHandle;
};

// What one pass of a folder found.
struct Listing {
    std::vector<FileEntry> files;
    // Whether the folder holds a plain, visible file named *.sgm or *.dbs in any case.
    bool has_savegame = false;
    int removed = 0;  // leftover temporaries removed on the way (with Leftovers::remove)
};

// The plain files directly inside a folder (links followed, folders left out) whose names pass
// the filter, in the order the folder lists them. Only the files that pass are asked for their
// time, which keeps large folders cheap. With Leftovers::remove, every temporary met on the way
// goes by the rule of remove_if_stale_temporary, so that a scan reads the folder once. The
// presence check is answered in the same pass where the system allows it.
Result<Listing> list_files(const Folder& folder, NameFilter wanted = nullptr,
                           Leftovers leftovers = Leftovers::keep);

// Reads the file named name in folder whole (a link is followed); its length is the one it had
// when opened. Opening never waits (a pipe named like a file is refused as no file), and a file
// longer than size_limit is refused before anything of it is read. The read must be whole: a
// file that another program wrote (or, where the system can tell, held open for writing) while
// it was read is refused as being written.
Result<FileContent> read_file(const Folder& folder, const std::filesystem::path& name,
                              std::uint64_t size_limit = UINT64_MAX);

// Which file a name in folder names now (a link is followed).
Result<FileIdentity> identify(const Folder& folder, const std::filesystem::path& name);

// Refuses a file its owner may not write (or that carries the read-only attribute): a rename
// over it would quietly bypass that protection.
Status check_writable(const Folder& folder, const std::filesystem::path& name);

// Where a savegame really lies: its folder, held, its name there, and the file itself, held.
struct RealFile {
    Folder folder;  // closed where the file lies in the folder it was named in
    std::filesystem::path name;
    HeldFile file;  // closed where the name names nothing
    bool linked() const { return folder.is_open(); }
};

// The file a name in folder names in the end: a link is followed to the real file (so that it
// can be replaced where it lies and the link stays a link), and its folder opened and held. A
// link is followed only where it belongs to the user running the program or to the owner of
// the folder it lies in, as the kernel allows in shared folders: another user's link could
// make us write a file of theirs choosing. The last name is opened once, a link there not
// followed by the system, and held (RealFile::file): its owner and type are judged on what is
// open, and read_held_file reads that same file. Whatever a link leads to, only a plain file
// is ever read or replaced: a folder, device, pipe or socket there is refused as not a file,
// before anything is touched. A name that names nothing comes back with no file held.
Result<RealFile> real_file(const Folder& folder, const std::filesystem::path& name);

// Reads the file real_file held, as read_file reads a name, but never by its name again: the
// file read is the one judged, even where another was renamed into its name meanwhile.
// named_in is the folder the name was given in (where the file lies unless it is linked).
Result<FileContent> read_held_file(const Folder& named_in, const RealFile& real,
                                   std::uint64_t size_limit = UINT64_MAX);

// Whether a savegame can be replaced by a rename in its folder, as far as that can be known
// before writing: not append-only or immutable, not a mount point of its own, in a folder
// that is not append-only.
Status check_renamable(const Folder& folder, const std::filesystem::path& name,
                       const FileContent& content);

// A replace that failed. Either target still holds its old content, or the new content is
// already in place and only the folder could not be synced (it may not survive a power cut).
enum class TargetHolds { old_content, new_content };
struct ReplaceFailure {
    Failure failure;
    TargetHolds target_holds = TargetHolds::old_content;
    bool new_content_in_place() const { return target_holds == TargetHolds::new_content; }
};
using Replaced = Result<Done, ReplaceFailure>;

// How replace_file treats the new file and the one it replaces.
struct ReplaceMode {
    // The new file is writable by its owner even where the model was not (the backup of a
    // savegame the player protected stays replaceable by the next refresh).
    bool owner_writable = false;
    // The target must still be the file the model was read from, with the same bytes, just
    // before it is replaced: another program may have written it meanwhile.
    bool only_if_unchanged = false;
    // Readable and writable by its owner alone, with no access list: a copy of a file that lies
    // in another folder, which may have kept others from reading it.
    bool owner_only = false;
};

// The temporary a replace would write, tried before anything is written (check_replaceable):
// created and held beside the file it would replace, the model's attributes given. Handed to the
// replace of that name, with that model and mode, it is the one written instead of being made
// again; dropped unused, it is removed.
class Trial {
  public:
    struct Held;
    Trial();
    explicit Trial(std::unique_ptr<Held> held);
    Trial(Trial&&) noexcept;
    Trial& operator=(Trial&&) noexcept;
    ~Trial();
    std::unique_ptr<Held> take();

  private:
    std::unique_ptr<Held> held_;
};

// Replaces the file named name in folder with bytes so that, whatever fails, it holds either
// its old content or wholly the new one: a temporary file beside it is written, synced,
// renamed over it and the folder synced. The new file keeps what model had, where that is
// known: its mode, owner, group, extended attributes and the inode flags a user may set;
// where one of them cannot be kept, nothing is replaced. A file system without permissions or
// owners at all (FAT) has none to keep. On failure no temporary is left. A trial of this file
// (check_replaceable) is written instead of a new temporary.
Replaced replace_file(const Folder& folder, const std::filesystem::path& name,
                      std::span<const std::uint8_t> bytes, const FileContent& model,
                      ReplaceMode mode, Trial trial = {});

// Swaps the contents of two files in one step, so that whatever fails or crashes, each holds
// either its old content or wholly the other's: first and second must still be the files their
// models were read from, with the same bytes, and then trade places (each file keeps its own
// mode, owner and attributes, which go with it); their folders are synced. Where the system or
// the file system cannot swap two names at once, or the two lie on different volumes, nothing
// is changed and the failure's cause is Cause::not_supported.
Replaced exchange_files(const Folder& first_folder, const std::filesystem::path& first,
                        const FileContent& first_model, const Folder& second_folder,
                        const std::filesystem::path& second, const FileContent& second_model);

// Writes bytes as the new file name in folder the way replace_file writes (a temporary, synced,
// then renamed; the folder synced), replacing nothing: where name exists, it fails with
// Cause::exists and changes nothing.
Replaced create_file(const Folder& folder, const std::filesystem::path& name,
                     std::span<const std::uint8_t> bytes, const FileContent& model,
                     ReplaceMode mode);

// Renames from over to within folder, where to is still the file to_model was read from, with
// the same bytes, and syncs the folder.
Replaced move_over(const Folder& folder, const std::filesystem::path& from,
                   const std::filesystem::path& to, const FileContent& to_model);

// Removes the file name of folder and syncs the folder.
Status remove_file(const Folder& folder, const std::filesystem::path& name);

// The lock of a folder, held while it lives: one restore or refresh of the folder at a time.
class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(const Folder& folder, NativeHandle lock) : folder_(&folder), lock_(lock) {}
    FolderLock(FolderLock&& other) noexcept
        : folder_(std::exchange(other.folder_, nullptr)), lock_(other.lock_) {}
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

  private:
    const Folder* folder_ = nullptr;
    NativeHandle lock_{};
};

// Takes the folder's lock, waiting up to wait_ms for another run to let it go; Cause::busy
// where it does not. A file system without locks is not locked, and that is no failure.
Result<FolderLock> lock_folder(const Folder& folder, int wait_ms);

// Which folder a held folder is (its device and inode; its volume and index on Windows),
// whatever path it was opened by: two opens of one folder are one folder to lock.
Result<FileIdentity> folder_identity(const Folder& folder);

// The room the file system of a held folder has for new files, as the running user may use it:
// the bytes free, the unit a file is given room in, and how many more files it may hold
// (UINT64_MAX where the system counts none).
struct Room {
    std::uint64_t free_bytes = 0;
    std::uint64_t unit = 1;
    std::uint64_t free_files = UINT64_MAX;
};
Result<Room> room_in(const Folder& folder);

// Whether replace_file could give a new file in folder what model has, tried on an empty
// temporary: it fails as replace_file would before writing anything. The trial it answers is
// for replace_file to write (or removed where it is dropped).
Result<Trial> check_replaceable(const Folder& folder, const std::filesystem::path& name,
                                const FileContent& model, ReplaceMode mode);

// Removes the temporaries an earlier, killed run of replace_file left in folder; returns how
// many were removed. Anything else in the folder is left alone, and so is a temporary that a
// running replace_file (of this or another process) is still writing.
int remove_stale_temporaries(const Folder& folder);

// The rule for one temporary: name is removed only where it is a plain file named exactly as
// replace_file names its temporaries, that no running replace_file holds, and that was last
// written longer ago than any refresh takes (where locks are not shared, as between two mounts
// of one network folder, the age alone keeps a running refresh's file). The writer holds an
// exclusive lock on its temporary (on Windows: keeps it open without sharing) from creation
// until it is renamed or removed; the cleanup takes that lock without waiting, checks that the
// name still names the file it locked, and only then removes it. Returns whether it was removed.
bool remove_if_stale_temporary(const Folder& folder, const std::filesystem::path& name);

// A temporary younger than this is never taken for a leftover, in seconds.
inline constexpr std::int64_t kStaleAfterSeconds = 10 * 60;

// Whether a file name is one of replace_file's temporaries: the prefix, exactly six characters
// of the generator's alphabet, the suffix.
bool is_temporary_name(std::string_view name);

// The name of a new temporary: the prefix, six characters of kTempAlphabet, the suffix.
std::string temporary_name(std::uint64_t random);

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

// Where the console mode's text goes.
enum class OutputStream { out, err };

// Writes UTF-8 text to standard output or standard error: to a console in the console's own
// terms (on Windows as wide text, whatever its code page), to a pipe or a file as UTF-8 bytes
// (on Windows with CR LF line ends). False where it could not all be written.
bool write_output(OutputStream stream, std::string_view text);

// Whether a window can be opened at all: on Linux and the other X11 or Wayland systems a
// display must be named (or a Qt platform chosen, such as offscreen); Windows and macOS always
// have their desktop.
bool desktop_available();

// Shows an answer that has no terminal to go to, in a message box of its own; refused says
// whether it tells of a wrong command line.
void show_answer(std::string_view text, bool refused);

// Tells the console companion that started the program (quellmoor.com on Windows) that it
// ends as it means to, so that the companion hands back its own status and not that of an
// abnormal end. Done on the way out by itself; called where the way out skips destructors.
// Elsewhere there is nothing to tell.
void tell_companion_of_the_end();

// A folder named on the command line, made absolute against the current folder, without a
// trailing separator.
Result<std::filesystem::path> absolute_folder(const std::filesystem::path& folder);

// The temporary files replace_file makes carry this prefix and suffix; is_temporary_name and
// the cleanup must agree with the names replace_file makes, or a killed run's leftovers stay
// (or, worse, a player's file is taken for one).
inline constexpr const char* kTempPrefix = ".qlm_";
inline constexpr const char* kTempSuffix = ".tmp";
inline constexpr std::string_view kTempAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t kTempUniqueLength = 6;

}  // namespace qlm::platform
