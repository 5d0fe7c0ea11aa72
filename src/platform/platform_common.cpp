// The platform layer's algorithms, written once over the per-system steps of os.hpp.
//
// The life of a temporary, in replace_file and check_replaceable:
//
//            create_locked
//   (none) ----------------> HELD: a new name of the generator's form in the folder, open and
//                              |   held (locked; on Windows shared with nobody), empty
//                              |
//                              | set_attributes, write_all, sync
//                              v
//                           WRITTEN: the new content on disk, still held
//                              |
//                              | rename_over              HELD or WRITTEN
//                              v                              | remove_held, then close
//                           COMMITTED: it is the target;      v
//                              closed (the hold given up), DISCARDED: the name is gone before
//                              then the folder synced          the hold is given up, so no
//                                                              cleanup meets it in between
//
// A process killed while a temporary is HELD or WRITTEN leaves it with no holder: a leftover,
// which remove_if_stale_temporary removes once it is older than any refresh takes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/savegame_name.hpp"
#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace qlm::platform {

Cause os::cause_of_error(const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory) {
        return Cause::not_found;
    }
    if (ec == std::errc::permission_denied) {
        return Cause::permission_denied;
    }
    if (ec == std::errc::too_many_symbolic_link_levels) {
        return Cause::too_many_links;
    }
    if (ec == std::errc::io_error) {
        return Cause::io_error;
    }
    if (ec == std::errc::not_a_directory) {
        return Cause::not_directory;
    }
    return Cause::other;
}

namespace {

// A new temporary's unique part: no system call, so that a fault injected into one cannot
// make the name; the exclusive create tells a name already taken.
std::uint64_t next_random() {
    static std::uint64_t state =
        static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&state);
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Where a temporary is renamed to: over a file of that name, or only where the name is free.
enum class RenameTo { existing_name, free_name };

// A temporary created and held in folder (state HELD), removed again unless committed.
class Temporary {
  public:
    explicit Temporary(const Folder& folder) : folder_(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { discard(); }

    Status create() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = os::new_temporary_name();
            auto created = os::create_locked(folder_, name_);
            if (created) {
                file_ = created.value();
                return success();
            }
            if (created.error().cause != Cause::exists) {
                return created.error();
            }
        }
        return Failure{Operation::create_temporary, Cause::exists, 0, folder_.path()};
    }

    NativeHandle get() const { return file_; }

    Status rename_over(const std::filesystem::path& name, RenameTo to) {
        if (auto renamed = to == RenameTo::existing_name
                               ? os::rename_over(file_, folder_, name_, name)
                               : os::rename_new(file_, folder_, name_, name);
            !renamed) {
            return renamed;
        }
        committed_ = true;
        // The content was synced before the rename; closing only gives up the hold.
        os::close_handle(file_);
        file_ = kNoHandle;
        return success();
    }

    void discard() {
        if (file_ == kNoHandle) {
            return;
        }
        if (!committed_) {
            os::remove_held(file_, folder_, name_);
        }
        os::close_handle(file_);
        file_ = kNoHandle;
    }

  private:
    const Folder& folder_;
    std::string name_;
    NativeHandle file_ = kNoHandle;
    bool committed_ = false;
};

}  // namespace

// A trial's temporary, and what it was made for.
struct Trial::Held {
    Held(const Folder& folder, const std::filesystem::path& name, const FileContent& model,
         ReplaceMode mode)
        : temp(folder), folder(&folder), name(name), model(&model), mode(mode) {}
    // Whether it is the temporary a replace of name in folder, like model and as mode asks,
    // would make.
    bool fits(const Folder& f, const std::filesystem::path& n, const FileContent& m,
              ReplaceMode asked) const {
        return folder == &f && name == n && model == &m &&
               mode.owner_writable == asked.owner_writable && mode.owner_only == asked.owner_only;
    }
    Temporary temp;
    const Folder* folder;
    std::filesystem::path name;
    const FileContent* model;
    ReplaceMode mode;
};

Trial::Trial() = default;
Trial::Trial(std::unique_ptr<Held> held) : held_(std::move(held)) {}
Trial::Trial(Trial&&) noexcept = default;
Trial& Trial::operator=(Trial&&) noexcept = default;
Trial::~Trial() = default;
std::unique_ptr<Trial::Held> Trial::take() {
    return std::move(held_);
}

namespace {

// A failure of the check before a replace, told as the replace's own.
Failure as_replace(Failure failure, const std::filesystem::path& name) {
    failure.operation = Operation::replace_file;
    failure.file = name;
    return failure;
}

// Whether name in folder is still the file model was read from, with the same bytes: the game
// may have saved meanwhile, and that save must not be overwritten with the older content.
Status still_as_read(const Folder& folder, const std::filesystem::path& name,
                     const FileContent& model) {
    const auto changed = [&] {
        return Failure{Operation::replace_file, Cause::changed_meanwhile, 0, name};
    };
    auto opened = os::open_for_reading(folder, name);
    if (!opened) {
        if (opened.error().cause == Cause::not_found) {
            return changed();
        }
        return as_replace(opened.error(), name);
    }
    os::OpenFile file(opened.value());
    auto now = os::identity_of(file.get(), name);
    if (!now) {
        return as_replace(now.error(), name);
    }
    const FileIdentity& then = model.identity;
    if (!same_file(now.value(), then) || now.value().size != then.size ||
        now.value().modified != then.modified) {
        return changed();
    }
    // The bytes as well: a file system with coarse times (FAT keeps two seconds) may show a
    // quick save with the time it had.
    Bytes bytes(model.bytes.size() + 1);
    auto got = os::read_all(file.get(), bytes, name);
    if (!got) {
        return as_replace(got.error(), name);
    }
    if (got.value() != model.bytes.size() ||
        !std::equal(model.bytes.begin(), model.bytes.end(), bytes.begin())) {
        return changed();
    }
    return success();
}

}  // namespace

std::string os::new_temporary_name() {
    return temporary_name(next_random());
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNoHandle)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (is_open()) {
            os::close_handle(handle_);
        }
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

Folder::~Folder() {
    if (is_open()) {
        os::close_handle(handle_);
    }
}

bool Folder::is_open() const {
    return handle_ != kNoHandle;
}

bool is_temporary_name(std::string_view name) {
    const std::string_view prefix = kTempPrefix;
    const std::string_view suffix = kTempSuffix;
    if (name.size() != prefix.size() + kTempUniqueLength + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    // Exactly what temporary_name makes; any other name is the player's.
    const std::string_view unique = name.substr(prefix.size(), kTempUniqueLength);
    return std::all_of(unique.begin(), unique.end(),
                       [](char c) { return kTempAlphabet.find(c) != std::string_view::npos; });
}

std::string temporary_name(std::uint64_t random) {
    std::string name = kTempPrefix;
    for (std::size_t i = 0; i < kTempUniqueLength; ++i) {
        name += kTempAlphabet[random % kTempAlphabet.size()];
        random /= kTempAlphabet.size();
    }
    return name + kTempSuffix;
}

namespace {

// Whether the open file is still as described in before: the same file, size and times, as
// long as the bytes read.
bool unchanged_since(const FileIdentity& before, std::size_t bytes_read,
                     const FileIdentity& after) {
    return same_file(after, before) && after.size == before.size &&
           after.modified == before.modified && after.changed == before.changed &&
           bytes_read == before.size;
}

// The read a second time, compared byte for byte with the first: where no lease proves the
// read whole, a game writing the file meanwhile shows in the bytes, whatever the times say.
Status read_again_alike(NativeHandle file, const std::filesystem::path& name,
                        const FileContent& content) {
    if (auto rewound = os::rewind(file, name); !rewound) {
        return rewound;
    }
    Bytes again(content.bytes.size() + 1);
    auto got = os::read_all(file, again, name);
    if (!got) {
        return got.error();
    }
    auto after = os::identity_of(file, name);
    if (!after) {
        return after.error();
    }
    if (got.value() != content.bytes.size() ||
        !std::equal(content.bytes.begin(), content.bytes.end(), again.begin()) ||
        !unchanged_since(content.identity, got.value(), after.value())) {
        return Failure{Operation::read_file, Cause::being_written, 0, name};
    }
    return success();
}

}  // namespace

namespace {

// A game saving in place meanwhile would leave a mix of its old and new save in the bytes
// read, a save that never existed: the backup must never hold one. The lease is asked before
// the read, so that a writer already there is found and one that comes breaks it; where no
// lease proves the read whole, the bytes of a second read must match.
Result<FileContent> read_whole(Result<NativeHandle> opened, const std::filesystem::path& name,
                               std::uint64_t size_limit) {
    if (!opened) {
        return opened.error();
    }
    os::OpenFile file(opened.value());  // its close also ends the lease
    const auto being_written = [&] {
        return Failure{Operation::read_file, Cause::being_written, 0, name};
    };
    const os::Lease lease = os::take_read_lease(file.get());
    if (lease == os::Lease::writer) {
        return being_written();
    }
    auto described = os::describe(file.get(), name);
    if (!described) {
        return described.error();
    }
    FileContent content = std::move(described.value());
    // Refused before anything is allocated or read: a huge file would exhaust the memory.
    if (content.identity.size > size_limit) {
        return Failure{Operation::read_file, Cause::over_size_limit, 0, name};
    }
    // The length is the file's length when it was opened, as the game left it.
    content.bytes.resize(static_cast<std::size_t>(content.identity.size));
    auto done = os::read_all(file.get(), content.bytes, name);
    if (!done) {
        return done.error();
    }
    content.bytes.resize(done.value());
    auto after = os::identity_of(file.get(), name);
    if (!after) {
        return after.error();
    }
    const std::optional<bool> unbroken =
        lease == os::Lease::held ? os::end_read_lease(file.get()) : std::nullopt;
    if (!unchanged_since(content.identity, done.value(), after.value()) || unbroken == false) {
        return being_written();
    }
    if (!unbroken.has_value() || !os::lease_proves_whole_read(file.get())) {
        if (auto alike = read_again_alike(file.get(), name, content); !alike) {
            return alike.error();
        }
    }
    return content;
}

}  // namespace

Result<FileContent> read_file(const Folder& folder, const std::filesystem::path& name,
                              std::uint64_t size_limit) {
    return read_whole(os::open_for_reading(folder, name), name, size_limit);
}

Result<FileContent> read_held_file(const Folder& named_in, const RealFile& real,
                                   std::uint64_t size_limit) {
    return read_whole(os::reopen_for_reading(real.linked() ? real.folder : named_in, real),
                      real.name, size_limit);
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (is_open()) {
            os::close_handle(handle_);
        }
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

HeldFile::~HeldFile() {
    if (is_open()) {
        os::close_handle(handle_);
    }
}

namespace {
// The new file's life, drawn in one place: a locked temporary with the model's attributes,
// written and synced, then renamed to name (over a file there, or only where name is free)
// and the folder synced.
Replaced write_by_temporary(const Folder& folder, const std::filesystem::path& name,
                            std::span<const std::uint8_t> bytes, const FileContent& model,
                            ReplaceMode mode, RenameTo to, Trial trial) {
    // The trial's temporary, where it was made for this very file, is already HELD with the
    // model's attributes; another is removed here and a temporary made anew.
    std::unique_ptr<Trial::Held> tried = trial.take();
    if (tried && !tried->fits(folder, name, model, mode)) {
        tried.reset();
    }
    Temporary fresh(folder);
    Temporary& temp = tried ? tried->temp : fresh;
    if (!tried) {
        if (auto created = temp.create(); !created) {
            return ReplaceFailure{created.error()};
        }
        if (auto given = os::set_attributes(temp.get(), name, model, mode); !given) {
            return ReplaceFailure{given.error()};
        }
    }
    if (auto written = os::write_all(temp.get(), bytes, name); !written) {
        return ReplaceFailure{written.error()};
    }
    if (auto synced = os::sync(temp.get(), name); !synced) {
        return ReplaceFailure{synced.error()};
    }
    if (mode.only_if_unchanged) {
        if (auto same = still_as_read(folder, name, model); !same) {
            return ReplaceFailure{same.error()};
        }
    }
    if (auto renamed = temp.rename_over(name, to); !renamed) {
        return ReplaceFailure{renamed.error()};
    }
    if (auto synced = os::sync_folder(folder); !synced) {
        return ReplaceFailure{synced.error(), TargetHolds::new_content};
    }
    return Done{};
}
}  // namespace

Replaced replace_file(const Folder& folder, const std::filesystem::path& name,
                      std::span<const std::uint8_t> bytes, const FileContent& model,
                      ReplaceMode mode, Trial trial) {
    return write_by_temporary(folder, name, bytes, model, mode, RenameTo::existing_name,
                              std::move(trial));
}

Replaced create_file(const Folder& folder, const std::filesystem::path& name,
                     std::span<const std::uint8_t> bytes, const FileContent& model,
                     ReplaceMode mode) {
    // A new name has no earlier content to compare with.
    mode.only_if_unchanged = false;
    return write_by_temporary(folder, name, bytes, model, mode, RenameTo::free_name, Trial{});
}

Replaced move_over(const Folder& folder, const std::filesystem::path& from,
                   const std::filesystem::path& to, const FileContent& to_model) {
    if (auto same = still_as_read(folder, to, to_model); !same) {
        return ReplaceFailure{same.error()};
    }
    if (auto renamed = os::rename_name(folder, from, to); !renamed) {
        return ReplaceFailure{renamed.error()};
    }
    if (auto synced = os::sync_folder(folder); !synced) {
        return ReplaceFailure{synced.error(), TargetHolds::new_content};
    }
    return Done{};
}

Status remove_file(const Folder& folder, const std::filesystem::path& name) {
    if (auto removed = os::remove_name(folder, name); !removed) {
        return removed;
    }
    return os::sync_folder(folder);
}

FolderLock::~FolderLock() {
    if (folder_ != nullptr) {
        os::unlock_folder(*folder_, lock_);
    }
}

Result<FolderLock> lock_folder(const Folder& folder, int wait_ms) {
    constexpr int kStepMs = 50;
    for (int waited = 0;; waited += kStepMs) {
        NativeHandle lock = kNoHandle;
        auto taken = os::try_lock_folder(folder, lock);
        if (!taken) {
            // No locks on this file system: no other run could take one either.
            return FolderLock{};
        }
        if (taken.value()) {
            return FolderLock(folder, lock);
        }
        if (waited >= wait_ms) {
            return Failure{Operation::read_folder, Cause::folder_locked, 0, folder.path()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
}

Replaced exchange_files(const Folder& first_folder, const std::filesystem::path& first,
                        const FileContent& first_model, const Folder& second_folder,
                        const std::filesystem::path& second, const FileContent& second_model) {
    if (auto same = still_as_read(first_folder, first, first_model); !same) {
        return ReplaceFailure{same.error()};
    }
    if (auto same = still_as_read(second_folder, second, second_model); !same) {
        return ReplaceFailure{same.error()};
    }
    if (auto swapped = os::exchange_names(first_folder, first, second_folder, second); !swapped) {
        return ReplaceFailure{swapped.error()};
    }
    if (auto synced = os::sync_folder(first_folder); !synced) {
        return ReplaceFailure{synced.error(), TargetHolds::new_content};
    }
    if (&first_folder != &second_folder) {
        if (auto synced = os::sync_folder(second_folder); !synced) {
            return ReplaceFailure{synced.error(), TargetHolds::new_content};
        }
    }
    return Done{};
}

Result<Trial> check_replaceable(const Folder& folder, const std::filesystem::path& name,
                                const FileContent& model, ReplaceMode mode) {
    auto held = std::make_unique<Trial::Held>(folder, name, model, mode);
    if (auto created = held->temp.create(); !created) {
        return created.error();
    }
    if (auto given = os::set_attributes(held->temp.get(), name, model, mode); !given) {
        return given.error();
    }
    return Trial(std::move(held));
}

Result<Folder> open_folder(const std::filesystem::path& path) {
    auto held = os::open_folder(path);
    if (!held) {
        return held.error();
    }
    return Folder(path, held.value());
}

namespace {

// Whether a name as the system spells it is one of our temporaries; a wide name is turned
// into narrow text only where it is plain ASCII, as every name of ours is.
[[maybe_unused]] bool temporary_named(std::string_view name) {
    return is_temporary_name(name);
}

[[maybe_unused]] bool temporary_named(std::wstring_view name) {
    if (name.size() > 64 ||
        std::any_of(name.begin(), name.end(), [](wchar_t c) { return c <= 0 || c > 0x7F; })) {
        return false;
    }
    return is_temporary_name(std::string(name.begin(), name.end()));
}

// Whether a name is one the presence check looks for: a visible *.sgm or *.dbs, in any case.
bool presence_name(NativeName name) {
    return passes_presence_check(name);
}

}  // namespace

Result<Listing> list_files(const Folder& folder, NameFilter wanted, Leftovers leftovers) {
    Listing listing;
    const std::optional<bool> own_presence = os::own_presence_check(folder);
    bool& present = listing.has_savegame;
    present = own_presence.value_or(false);
    const bool look_for_presence = !own_presence.has_value();
    auto listed = os::list_names(folder, [&](NativeName name, const os::Found& found) {
        // The cleanup of a killed refresh's leftovers, met on the way: one pass of the folder.
        if (leftovers == Leftovers::remove && temporary_named(name) &&
            os::remove_stale_temporary(folder, std::filesystem::path(name), &found)) {
            ++listing.removed;
            return;
        }
        const bool counts = look_for_presence && !present && presence_name(name);
        if (wanted == nullptr || wanted(name)) {
            if (auto time = os::plain_file_time(folder, name, found)) {
                present = present || counts;
                listing.files.push_back({std::filesystem::path(name), *time});
            }
        } else if (counts) {
            present = os::is_plain_file(folder, name, found);
        }
    });
    if (!listed) {
        return listed.error();
    }
    return listing;
}

bool remove_if_stale_temporary(const Folder& folder, const std::filesystem::path& name) {
    return temporary_named(name.native()) && os::remove_stale_temporary(folder, name, nullptr);
}

Result<FileIdentity> identify(const Folder& folder, const std::filesystem::path& name) {
    return os::identify(folder, name);
}

Result<FileIdentity> folder_identity(const Folder& folder) {
    return os::folder_identity(folder);
}

Result<Room> room_in(const Folder& folder) {
    return os::room_in(folder);
}

Status check_writable(const Folder& folder, const std::filesystem::path& name) {
    return os::check_writable(folder, name);
}

Result<RealFile> real_file(const Folder& folder, const std::filesystem::path& name) {
    return os::real_file(folder, name);
}

Status check_renamable(const Folder& folder, const std::filesystem::path& name,
                       const FileContent& content) {
    return os::check_renamable(folder, name, content);
}

Result<PathKind> path_kind(const std::filesystem::path& path) {
    return os::path_kind(path);
}

Result<std::filesystem::path> executable_folder() {
    return os::executable_folder();
}

Result<std::filesystem::path> program_folder(const char* started_as) {
    const auto own_folder = [] {
        auto folder = executable_folder();
        if (folder) {
            folder = os::program_folder_of(folder.value());
        }
        return folder;
    };
    const std::filesystem::path path = os::started_as(started_as);
    if (path.empty()) {
        return own_folder();
    }
    std::error_code ec;
    // A bare name was looked up on the search path: the player typed it where the savegames are.
    if (!path.has_parent_path() && !path.has_root_name()) {
        std::filesystem::path current = std::filesystem::current_path(ec);
        if (ec) {
            return Failure{Operation::find_current_folder, os::cause_of_error(ec), ec.value(), {}};
        }
        return current;
    }
    const auto absolute = os::full_path(path);
    if (!absolute) {
        return own_folder();
    }
    // Made full in turn, so that a program at a root has the root's separator (\\?\C:\).
    auto folder = os::full_path(absolute.value().parent_path());
    if (folder) {
        folder = os::program_folder_of(folder.value());
    }
    return folder;
}

std::vector<std::filesystem::path> program_arguments(int argc, char** argv) {
    return os::program_arguments(argc, argv);
}

void tell_companion_of_the_end() {
    os::tell_companion_of_the_end();
}

bool attach_to_terminal() {
    return os::attach_to_terminal();
}

bool write_output(OutputStream stream, std::string_view text) {
    return os::write_output(stream, text);
}

bool desktop_available() {
    return os::desktop_available();
}

void show_answer(std::string_view text, bool refused) {
    os::show_answer(text, refused);
}

int remove_stale_temporaries(const Folder& folder) {
    // The listing's own pass, wanting no file: one loop meets every leftover, here as in a scan.
    const auto listed = list_files(
        folder, [](NativeName) { return false; }, Leftovers::remove);
    return listed ? listed.value().removed : 0;
}

Result<std::filesystem::path> absolute_folder(const std::filesystem::path& folder) {
    return os::full_path(folder);
}

}  // namespace qlm::platform
