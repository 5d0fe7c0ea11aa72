#pragma once

#include <string>

// The reasons a failure gives as each system words them: the C library's words, and on Windows
// Windows' own. Tests that meet them on both systems say them once, here.
namespace qlm::fixture {

#ifdef _WIN32
inline const std::string kNoSuchFile = "The system cannot find the file specified.";
inline const std::string kPermissionDenied = "Access is denied.";
inline const std::string kNoSpace = "There is not enough space on the disk.";
#else
inline const std::string kNoSuchFile = "No such file or directory";
inline const std::string kPermissionDenied = "Permission denied";
inline const std::string kNoSpace = "No space left on device";
#endif

// What the message says to lift the write protection of name.
inline std::string read_only_remedy(const std::string& name) {
#ifdef _WIN32
    return "To lift the protection, untick \"Read-only\" in its Properties in Explorer, or type "
           "attrib -r " +
           name + " in a command prompt in its folder.";
#else
    return "To lift the protection, type chmod u+w '" + name + "' in a terminal in its folder.";
#endif
}

}  // namespace qlm::fixture
