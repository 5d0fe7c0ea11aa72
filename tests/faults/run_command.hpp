#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qlm::fixture {

// Commands find the system's tools where Debian installs them (mkfs.*, losetup, ...), whatever
// the search path holds: an ordinary user's has no /usr/sbin.
inline std::string with_system_tools(const std::string& command) {
    return "PATH=\"${PATH:-/usr/bin:/bin}:/usr/local/sbin:/usr/sbin:/sbin\"; " + command;
}

struct Outcome {
    int exit_status = -1;  // -1: ended by a signal, or never started
    std::string output;    // standard output and error together
};

// A shell command started in the background; the test does its part meanwhile, then collects
// what the command wrote and how it ended.
class Started {
  public:
    explicit Started(const std::string& command)
        : pipe_(::popen((with_system_tools(command + " 2>&1")).c_str(), "r")) {}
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
    return std::system(with_system_tools(command + " >/dev/null 2>&1").c_str()) == 0;
}

// One system call of a traced run: its name and which occurrence of that name it is in the
// whole process, as strace's when= counts.
struct Call {
    std::string name;
    int occurrence;
    std::string text;  // the start of the trace line, to tell the cases apart
};

// The calls of a strace output file that lie between a driver's two markers: its access() of
// a file ending in ".marker" and its access() of the same name with ".end" added.
inline std::vector<Call> calls_between_markers(const std::filesystem::path& trace,
                                               std::size_t text_length) {
    std::ifstream in(trace);
    std::map<std::string, int> seen;
    std::vector<Call> calls;
    bool inside = false;
    const std::regex call_re("^([a-z0-9_]+)\\(");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call_re)) {
            continue;
        }
        const std::string name = m[1];
        const int occurrence = ++seen[name];
        if (name == "access" && line.find(".marker.end\"") != std::string::npos) {
            break;
        }
        if (name == "access" && line.find(".marker\"") != std::string::npos) {
            inside = true;
            continue;
        }
        if (inside) {
            calls.push_back({name, occurrence, line.substr(0, text_length)});
        }
    }
    return calls;
}

}  // namespace qlm::fixture
