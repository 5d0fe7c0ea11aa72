#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qlm::fixture {

struct Outcome {
    int exit_status = -1;  // -1: ended by a signal, or never started
    std::string output;    // standard output and error together
};

// A shell command started in the background; the test does its part meanwhile, then collects
// what the command wrote and how it ended.
class Started {
  public:
    explicit Started(const std::string& command)
        : pipe_(::popen((command + " 2>&1").c_str(), "r")) {}
    ~Started() { (void)finish(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool running() const { return pipe_ != nullptr; }

    // Waits for the command's end; an Outcome with no exit status once it was collected.
    Outcome finish() {
        Outcome result;
        if (pipe_ == nullptr) {
            return result;
        }
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe_) != nullptr) {
            result.output += buffer;
        }
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        if (WIFEXITED(status)) {
            result.exit_status = WEXITSTATUS(status);
        }
        return result;
    }

  private:
    FILE* pipe_;
};

// Runs a shell command to its end and keeps what it wrote.
inline Outcome run(const std::string& command) {
    return Started(command).finish();
}

// Runs a shell command quietly; true when it succeeded.
inline bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace qlm::fixture
