#pragma once

// The one fault harness of the refresh and the restore: a run traced in full gives every
// system call between the driver's markers; each is either injected (an error, or a kill) or
// on the skip list below with the reason it is not, and any other call fails the test, so that
// a call added to the program cannot escape the harness unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_command.hpp"

namespace qlm::fixture {

// Every call a fault is injected into, when the program makes it.
inline const std::set<std::string> kInjectedCalls = {
    "access", "brk",       "close",     "faccessat",  "faccessat2", "fchmod",       "fchown",
    "fcntl",  "fdatasync", "fgetxattr", "flistxattr", "flock",      "fremovexattr", "fsetxattr",
    "fstat",  "fstatfs",   "fsync",     "getdents64", "ioctl",      "lseek",        "newfstatat",
    "openat", "pread64",   "read",      "readlinkat", "rename",     "renameat",     "renameat2",
    "statx",  "unlink",    "unlinkat",  "write"};

// The calls between the markers that no fault is injected into, and why.
inline const std::map<std::string, std::string> kSkippedCalls = {
    {"mmap",
     "the allocator's: a failure is an exhausted memory, which ends the program before "
     "any write"},
    {"munmap", "the allocator's, giving memory back: nothing to fail"},
    {"mprotect", "the allocator's: as mmap"},
    {"madvise", "the allocator's hint, whose failure changes nothing"},
    {"futex", "the C++ runtime's one-time initialisation, no file involved"},
    {"getrandom", "the C++ runtime seeds its hash tables; no file involved"},
    {"geteuid", "who runs the program, asked to tell a file of theirs: it cannot fail"},
    {"clock_nanosleep", "the pause between two tries of a held folder lock"},
    {"nanosleep", "the pause between two tries of a held folder lock"},
};

// The calls to inject into, in the order the traced run made them, from a trace of the whole
// process (strace without -e trace). Fails the test for any call on neither list.
inline std::vector<Call> calls_to_inject(const std::filesystem::path& trace) {
    std::vector<Call> injected;
    std::set<std::string> unknown;
    for (Call& call : calls_between_markers(trace, 100)) {
        if (kInjectedCalls.contains(call.name)) {
            injected.push_back(std::move(call));
        } else if (!kSkippedCalls.contains(call.name)) {
            unknown.insert(call.name);
        }
    }
    for (const std::string& name : unknown) {
        ADD_FAILURE() << "the system call " << name
                      << " lies between the markers, but is neither injected nor skipped: add "
                         "it to kInjectedCalls, or to kSkippedCalls with the reason";
    }
    return injected;
}

// The faults a call is given, one run each, as strace's inject= takes them. The kernel's brk
// fails by handing back an address below the one asked for, never an error number: that is
// what the C library reads as memory refused, and it then takes its memory elsewhere.
inline std::vector<std::string> faults_of(const Call& call) {
    if (call.name == "brk") {
        return {"retval=0"};
    }
    return {"error=ENOSPC", "error=EIO", "error=EACCES", "error=EROFS"};
}

// How many of the calls met are of each name, for the figures a test prints.
inline std::string call_names(const std::vector<Call>& calls) {
    std::map<std::string, int> count;
    for (const Call& call : calls) {
        ++count[call.name];
    }
    std::string text;
    for (const auto& [name, n] : count) {
        text += (text.empty() ? "" : " ") + name + " " + std::to_string(n);
    }
    return text;
}

}  // namespace qlm::fixture
