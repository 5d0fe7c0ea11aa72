/*
 * Puts a Failure into words: what went wrong, and what the player can do about it. reason() has a
 * sentence of its own for the causes that need explaining, and joins what_failed() and
 * cause_text() for the rest; cause_text() follows the wording of Windows there and of the C
 * library elsewhere. remedy() gives advice for a few causes and an empty string otherwise, which
 * callers take as nothing to add. folder_refusal() and savegame_name_refusal() build whole
 * messages about a path handed to the program. Nothing is kept between calls, so the order of
 * calls does not matter.
 */
#include "words/reason.hpp"

#include "core/text.hpp"
#include "core/version.hpp"
#include "words/windows_errors.hpp"

namespace qlm {
namespace {

#ifdef _WIN32
// A constant and not an #ifdef around the functions: the texts of both platforms are compiled
// everywhere, so a mistake in one shows up on the other too.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// On Windows a failure reads as Windows words it: from our table, else the system's own English
// text taken when it happened, else the cause's nearest Windows error.
std::string windows_cause_text(const Failure& failure) {
    // Windows says "Access is denied." for a folder opened as a file; the platform found out
    // what it was, and that is the more helpful word.
    constexpr int kAccessDenied = 5;
    // A result of 0 is taken to mean that the cause has no matching Windows error.
    const int cause_code = words::windows_error_of(failure.cause);
    if (failure.code == kAccessDenied && cause_code != 0 && cause_code != kAccessDenied) {
        return std::string(words::windows_error_text(cause_code));
    }
    // An empty text means that the table does not know the code, and the next source is tried.
    if (const std::string_view text = words::windows_error_text(failure.code); !text.empty()) {
        return std::string(text);
    }
    if (!failure.system_text.empty()) {
        return failure.system_text;
    }
    // Reached when neither the table nor the system had words for the code itself; the cause may
    // still have a Windows error that the table knows.
    if (const std::string_view text =
            words::windows_error_text(words::windows_error_of(failure.cause));
        !text.empty()) {
        return std::string(text);
    }
    // The last resort keeps the reason from ending in a bare colon and leaves the player a number
    // to look up.
    return "Windows gave no text for error " + std::to_string(failure.code) + ".";
}

// Fixed words, not a call to strerror(), so the text depends neither on the locale nor on the C
// library in use.
std::string c_library_cause_text(const Failure& failure) {
    switch (failure.cause) {
        case Cause::not_found:
            return "No such file or directory";
        case Cause::permission_denied:
            return "Permission denied";
        case Cause::not_permitted:
            return "Operation not permitted";
        case Cause::read_only_file_system:
            return "Read-only file system";
        case Cause::no_space:
            return "No space left on device";
        case Cause::is_directory:
            return "Is a directory";
        case Cause::not_directory:
            return "Not a directory";
        case Cause::busy:
            return "Device or resource busy";
        case Cause::exists:
            return "File exists";
        case Cause::too_large:
            return "File too large";
        case Cause::io_error:
            return "Input/output error";
        case Cause::name_too_long:
            return "File name too long";
        case Cause::too_many_links:
            return "Too many levels of symbolic links";
        case Cause::not_supported:
            return "Operation not supported";
        // Said so, not as the C library's "Cannot allocate memory", which reads as a fault of
        // the file.
        case Cause::out_of_memory:
            return "The computer ran out of memory";
        // All of these but other have their own sentence in reason() and come here only through
        // folder_refusal(). They are listed without a default so that a compiler that warns about
        // unhandled enumerators points out a newly added cause.
        case Cause::not_a_file:
        case Cause::read_only_file:
        case Cause::in_use:
        case Cause::over_size_limit:
        case Cause::changed_meanwhile:
        case Cause::being_written:
        case Cause::append_only:
        case Cause::immutable:
        case Cause::mount_point:
        case Cause::folder_append_only:
        case Cause::link_of_other_user:
        case Cause::owner_not_kept:
        case Cause::group_not_kept:
        case Cause::folder_locked:
        case Cause::other:
            break;
    }
    return "error " + std::to_string(failure.code);
}

std::string cause_text(const Failure& failure) {
    return kWindows ? windows_cause_text(failure) : c_library_cause_text(failure);
}

// The first half of a reason that has no sentence of its own. A read_file failure with
// permission_denied gives, outside Windows, "cannot read 'GAME1.SGM': Permission denied". It
// starts in lower case and has no full stop, as it follows "failed: " on the status line.
std::string what_failed(const Failure& failure) {
    switch (failure.operation) {
        case Operation::read_folder:
            return "cannot read the folder";
        case Operation::read_file:
            return "cannot read " + quoted(failure.file);
        case Operation::check_file:
        case Operation::resolve_link:
            return "cannot open " + quoted(failure.file);
        case Operation::create_temporary:
            return "cannot create a file in the folder";
        case Operation::set_permissions:
            return "cannot set the permissions of " + quoted(failure.file);
        case Operation::set_owner:
            return "cannot set the owner of " + quoted(failure.file);
        case Operation::set_attributes:
            return "cannot set the attributes of " + quoted(failure.file);
        case Operation::keep_attributes:
            return "cannot keep the extended attributes of " + quoted(failure.file);
        case Operation::keep_access_list:
            return "cannot keep the access control list of " + quoted(failure.file);
        case Operation::keep_flags:
            return "cannot keep the file flags (chattr) of " + quoted(failure.file);
        case Operation::write_file:
            return "cannot write " + quoted(failure.file);
        case Operation::replace_file:
            return "cannot replace " + quoted(failure.file);
        case Operation::sync_folder:
            return "cannot sync the folder";
        case Operation::find_program_folder:
            return "cannot find the program's folder";
        case Operation::find_current_folder:
            return "cannot find the current folder";
    }
    // Every listed operation returns above; this covers a value outside the enumeration, so that
    // the function always returns a text.
    return "cannot go on";
}

// A path far longer than a message is wide (one too long for the system, say) keeps its
// beginning and its end; the cuts fall between characters, not inside one.
std::string shortened(const std::string& text) {
    // Lengths count bytes, not characters. A cut text has at most 45 + 3 + 45 = 93 bytes, so
    // shortening never makes a text longer.
    constexpr std::size_t kLongest = 100;
    constexpr std::size_t kKept = 45;
    if (text.size() <= kLongest) {
        return text;
    }
    const auto continuation = [&](std::size_t i) {
        // In UTF-8 every byte of a character after its first has the form 10xxxxxx, which this
        // mask tests.
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // Moves back to the start of a character. If a two-byte character fills bytes 44 and 45, head
    // goes from 45 to 44 and the whole character is dropped.
    std::size_t head = kKept;
    while (head > 0 && continuation(head)) {
        --head;
    }
    // Moves forward past the rest of a character that was cut. The text has at least 101 bytes
    // here, so tail starts at 56 or later and cannot overlap the head.
    std::size_t tail = text.size() - kKept;
    while (tail < text.size() && continuation(tail)) {
        ++tail;
    }
    return text.substr(0, head) + "..." + text.substr(tail);
}

}  // namespace

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O2.
std::string quoted(const std::filesystem::path& file) {
    // Round brackets matter: with braces this would be a string of two characters, the first with
    // the value 1.
    std::string text(1, '\'');
    // Only the last part of the path is shown. filename() is empty for a path that ends in a
    // separator, so a folder must come without one to be named.
    text += display_name(file.filename());
    text += '\'';
    return text;
}

std::string reason(const Failure& failure) {
    // These sentences leave out the system's code and text, as they say more than an error message
    // would. The switch has a default, so a new cause gets the general form until it is given a
    // sentence here.
    switch (failure.cause) {
        case Cause::not_a_file:
            return quoted(failure.file) + " is not a file";
        case Cause::read_only_file:
            return quoted(failure.file) + " is read-only";
        case Cause::in_use:
            return quoted(failure.file) + " is in use by another program";
        case Cause::over_size_limit:
            return quoted(failure.file) + " is far too large to be a savegame";
        case Cause::changed_meanwhile:
            // Found before anything was written: the name names another file than the one read.
            if (failure.operation == Operation::check_file) {
                return quoted(failure.file) + " was replaced by another file while it was read";
            }
            // Speaks of a refresh; a restore has to go through words::restore_reason(), which
            // replaces this sentence.
            return quoted(failure.file) + " was changed by another program during the refresh";
        case Cause::being_written:
            return quoted(failure.file) +
                   " was being written while it was read: the game is saving, quit it and try "
                   "again";
        case Cause::append_only:
            return quoted(failure.file) + " may only be appended to (chattr +a)";
        case Cause::immutable:
            return quoted(failure.file) + " is immutable (chattr +i)";
        case Cause::mount_point:
            return quoted(failure.file) + " is a mount point, not a file of this folder";
        case Cause::folder_append_only:
            return "the folder " + quoted(failure.file) +
                   " may only be added to (chattr +a): no file in it can be replaced";
        // Named as the platform shows the link: by its name in the savegame folder, else by its
        // path, as it may lie anywhere on the way.
        case Cause::link_of_other_user: {
            std::string text(1, '\'');
            text += shown_path(failure.file);
            text += "' is a link made by another user; it is not followed";
            return text;
        }
        case Cause::owner_not_kept:
            // A refresh puts a new file in the savegame's place, and a new file belongs to whoever
            // runs the program.
            return quoted(failure.file) +
                   " belongs to another user; refreshed by you, it would be yours, no longer "
                   "theirs";
        case Cause::group_not_kept:
            return quoted(failure.file) +
                   " belongs to a group you are not in; refreshed by you, it would lose that "
                   "group";
        case Cause::folder_locked:
            return "another restore or refresh of the folder " + quoted(failure.file) +
                   " is still running";
        default:
            return what_failed(failure) + ": " + cause_text(failure);
    }
}

std::string folder_refusal(const std::filesystem::path& given, const Failure& failure) {
    std::string text(kProgramName);
    text += " cannot work on ";
    text += shortened(display_name(given));
    text += ":\r";
    // Uses cause_text() and not reason(): the line above already names the path, and reason()
    // would name it again and in places speak of a refresh.
    text += failure.cause == Cause::not_a_file ? "it is neither a folder nor a savegame"
                                               : cause_text(failure);
    text += "\rGive it the savegame folder, or a savegame in it (a file ending in .SGM or .DBS).";
    return text;
}

// The command that lifts a file's write protection, typed in the savegame folder.
std::string unprotect_command(const std::filesystem::path& file) {
    // The command has the bare name without its folder, so it works only when typed in the file's
    // folder; remedy() says so in its text.
    const std::string name = display_name(file.filename());
    if constexpr (kWindows) {
        // cmd splits a name at spaces and takes & ^ ( ) as its own, except within quotes.
        const bool plain = name.find_first_of(" &^()") == std::string::npos;
        // GAME1.SGM gives attrib -r GAME1.SGM, while MY GAME.SGM gives attrib -r "MY GAME.SGM".
        return "attrib -r " + (plain ? name : "\"" + name + "\"");
    }
    // The single quotes that quoted() adds are also the shell's quotes, so a space in the name
    // does not split it.
    return "chmod u+w " + quoted(file);
}

std::string savegame_name_refusal(const std::filesystem::path& given) {
    // States the same rule as words::no_savegame_name(), but laid out for a message with "\r"
    // between its lines.
    std::string text(kProgramName);
    text += " cannot work on ";
    text += shown_path(given);
    text +=
        ":\rits name does not end in a spelling the game writes (sgm, SGM, Sgm, dbs, DBS "
        "or Dbs), so the list would not show it";
    text += "\rGive it the savegame folder, or a savegame in it (a file ending in .SGM or .DBS).";
    return text;
}

std::string shown_path(const std::filesystem::path& path) {
    // The whole path, for texts where the folder matters; quoted() gives the name alone.
    return shortened(display_name(path));
}

std::string remedy(const Failure& failure) {
    // Only causes that the player can remove have advice here. with_remedy() puts it before the
    // outcome, so each text is made of full sentences.
    if (failure.cause == Cause::in_use) {
        return "Close the program that holds it (the game, a viewer, a backup tool or a virus "
               "scanner) and try again.";
    }
    if (failure.cause == Cause::out_of_memory) {
        return "Close some other programs and try again.";
    }
    if (failure.cause == Cause::read_only_file) {
        // words::backup_protected() puts this advice in the middle of a line without testing it,
        // so this cause must keep a text that is not empty.
        const std::string command = unprotect_command(failure.file);
        if constexpr (kWindows) {
            return "To lift the protection, untick \"Read-only\" in its Properties in "
                   "Explorer, or type " +
                   command + " in a command prompt in its folder.";
        }
        return "To lift the protection, type " + command + " in a terminal in its folder.";
    }
    return {};
}

}  // namespace qlm
