#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace qlm::fixture {

// Another process that holds a folder's lock, as a refresh or a restore holds it, and is then
// stopped (as one held in a debugger, or suspended by the system): it lets go only when it is
// ended. Ended by the destructor, however the test ends.
class StoppedHolder {
  public:
    explicit StoppedHolder(const std::filesystem::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a process with threads.
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &locked, 1);
            for (;;) {
                ::raise(SIGSTOP);
            }
        }
        ::close(ready[1]);
        char locked = 0;
        holds_ = pid_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 1;
        ::close(ready[0]);
    }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;
    ~StoppedHolder() { end(); }

    // Whether it took the lock.
    bool holds() const { return holds_; }

    // Ends it, and with it its lock.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

// Waits up to limit for condition; whether it came.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace qlm::fixture

#endif
