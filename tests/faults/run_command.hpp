#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qlm::fixture {

struct Outcome {
    int exit_status = -1;  // -1: ended by a signal
    std::string output;    // standard output and error together
};

// Runs a shell command to its end and keeps what it wrote.
inline Outcome run(const std::string& command) {
    Outcome result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        result.output += buffer;
    }
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace qlm::fixture
