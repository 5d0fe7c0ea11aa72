#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/platform.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qlm::fixture {

// Whether another run could take the lock of folder now: tried from a thread of its own,
// since on Windows the thread that owns a folder's lock may take it again.
inline bool lock_free(const std::filesystem::path& folder) {
    return std::async(std::launch::async,
                      [&] {
                          auto held = platform::open_folder(folder);
                          return held && platform::lock_folder(held.value(), 0).ok();
                      })
        .get();
}

// Another run that holds a folder's lock as a refresh or a restore holds it, until it is
// ended: a thread of this process that takes the lock the program's way and then waits.
class ThreadHolder {
  public:
    explicit ThreadHolder(const std::filesystem::path& folder) {
        std::promise<bool> taken;
        auto took = taken.get_future();
        thread_ = std::thread([this, folder, taken = std::move(taken)]() mutable {
            auto held = platform::open_folder(folder);
            if (!held) {
                taken.set_value(false);
                return;
            }
            auto lock = platform::lock_folder(held.value(), 0);
            taken.set_value(lock.ok());
            std::unique_lock<std::mutex> guard(mutex_);
            ended_.wait(guard, [this] { return end_; });
        });
        holds_ = took.get();
    }
    ThreadHolder(const ThreadHolder&) = delete;
    ThreadHolder& operator=(const ThreadHolder&) = delete;
    ~ThreadHolder() { end(); }

    bool holds() const { return holds_; }
    void end() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            end_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool end_ = false;
    bool holds_ = false;
};

#ifndef _WIN32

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

#endif

// A run that holds the folder and does nothing more: a stopped process where there are
// processes to stop, else a thread.
#ifdef _WIN32
using FolderHolder = ThreadHolder;
#else
using FolderHolder = StoppedHolder;
#endif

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
