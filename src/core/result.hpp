#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <variant>

namespace qlm {

// What the program was doing when the operating system said no.
enum class Operation {
    read_folder,
    read_file,
    check_file,
    create_temporary,
    set_permissions,
    set_owner,
    set_attributes,
    keep_attributes,
    keep_access_list,
    keep_flags,
    write_file,
    replace_file,
    sync_folder,
    resolve_link,
    find_program_folder,
    find_current_folder,
};

// Why, in the few kinds a player can act on; anything else keeps its native code.
enum class Cause {
    not_found,
    permission_denied,
    not_permitted,
    read_only_file_system,
    no_space,
    is_directory,
    not_directory,
    not_a_file,  // a folder, device or pipe where a plain file is needed
    read_only_file,
    in_use,
    busy,
    exists,
    too_large,
    io_error,
    name_too_long,
    too_many_links,
    not_supported,
    out_of_memory,
    over_size_limit,     // far larger than the file can be
    changed_meanwhile,   // written by another program between our read and our replace
    being_written,       // written (or held open for writing) by another program while read
    append_only,         // an inode flag allows appending only: no rename may replace it
    immutable,           // an inode flag forbids every change
    mount_point,         // another file system is mounted on it: a rename cannot replace it
    folder_append_only,  // nothing in the folder may be renamed or removed
    link_of_other_user,  // a link neither we nor the folder's owner made: not followed
    owner_not_kept,      // a new file of it would belong to us, not to its owner
    group_not_kept,      // a new file of it could not keep its group
    folder_locked,       // another restore or refresh of the folder holds its lock
    other,
};

// A failure as data: the operation, the cause with the system's own code, and the file. The
// player's words are made from it above the platform layer, in one place.
struct Failure {
    // A constructor rather than an aggregate, so that the words the system gave may be left out.
    Failure(Operation operation_, Cause cause_, int code_ = 0, std::filesystem::path file_ = {},
            std::string system_text_ = {})
        : operation(operation_),
          cause(cause_),
          code(code_),
          file(std::move(file_)),
          system_text(std::move(system_text_)) {}

    Operation operation;
    Cause cause;
    int code = 0;  // errno or the Windows error code; kept for causes without a name
    std::filesystem::path file;
    // Windows' own English text for code, taken when the failure happened, for the codes that
    // the player's words have no line of their own for.
    std::string system_text;
};

// A value or the failure that kept it from being had; the core reports failures this way
// instead of throwing across layers.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
  public:
    Result(T value) : data_(std::move(value)) {}
    Result(E error) : data_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(data_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(data_); }
    const T& value() const& { return std::get<T>(data_); }
    T&& value() && { return std::get<T>(std::move(data_)); }
    const E& error() const { return std::get<E>(data_); }

  private:
    std::variant<T, E> data_;
};

struct Done {};
using Status = Result<Done>;

inline Status success() {
    return Done{};
}

}  // namespace qlm
