/*
 * Turns Windows error numbers into fixed English sentences, and causes into such numbers. Both
 * functions only look things up in constant data, so they share no changing state and may be
 * called in any order. They join where a failure has a cause but no code: the number found for the
 * cause goes into the text look-up, as Cause::no_space gives 112 and 112 gives "There is not
 * enough space on the disk." Each number the cause look-up returns, apart from 0, has a row in the
 * table, and a change to either must keep it so.
 */
#include "words/windows_errors.hpp"

#include <utility>

namespace qlm::words {
namespace {

// Keyed by the numbers of winerror.h, which no header of this floor may include.
constexpr std::pair<int, std::string_view> kWindowsErrors[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {55, "The specified network resource or device is no longer available."},
    {59, "An unexpected network error occurred."},
    {64, "The specified network name is no longer available."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {225,
     "Operation did not complete successfully because the file contains a virus or "
     "potentially unwanted software."},
    {234, "More data is available."},
    {267, "The directory name is invalid."},
    {336, "An operation is not supported on a directory."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1224,
     "The requested operation cannot be performed on a file with a user-mapped section open."},
    {1314, "A required privilege is not held by the client."},
    {1392, "The file or directory is corrupted and unreadable."},
    {1393, "The disk structure is corrupted and unreadable."},
    {1450, "Insufficient system resources exist to complete the requested service."},
    {1816, "Not enough quota is available to process this command."},
    {1920, "The file cannot be accessed by the system."},
    {1921, "The name of the file cannot be resolved by the system."},
};

}  // namespace

// The view returned points into the static table, so it stays valid for the whole run and nobody
// has to free it. The table is walked from the top; no number occurs twice, so the order of the
// rows does not matter to the result.
std::string_view windows_error_text(int code) {
    for (const auto& [number, text] : kWindowsErrors) {
        if (number == code) {
            return text;
        }
    }
    // Code 0 ends here too, having no row: a cause without a number comes out as an empty text
    // rather than as a wrong one.
    return {};
}

// Several causes may share one number, so a number cannot be turned back into its cause: 5 may
// have come from any of three.
int windows_error_of(Cause cause) {
    switch (cause) {
        case Cause::not_found:
            return 2;
        case Cause::permission_denied:
        case Cause::not_permitted:
        case Cause::read_only_file:
            return 5;
        case Cause::read_only_file_system:
            return 19;
        case Cause::no_space:
        // A file too large is put in the same words as a full disk.
        case Cause::too_large:
            return 112;
        case Cause::is_directory:
            return 336;
        case Cause::not_directory:
            return 267;
        case Cause::in_use:
        case Cause::busy:
            return 32;
        case Cause::exists:
            return 80;
        case Cause::io_error:
            return 1117;
        case Cause::name_too_long:
            return 206;
        case Cause::too_many_links:
            return 1921;
        case Cause::not_supported:
            return 50;
        case Cause::out_of_memory:
            return 8;
        // Takes in each cause without a case above, such as Cause::not_a_file. With a default the
        // compiler does not warn of an enumerator left out, so a cause added later yields 0 and no
        // text until it gets its case.
        default:
            return 0;
    }
}

}  // namespace qlm::words
