#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "platform/platform.hpp"

namespace qlm {

// Standard output or standard error for what the console mode prints, as a stream of UTF-8
// text written through the platform: a console gets it in its own terms, a pipe or a file as
// UTF-8. What is written goes out at each flush, and at the end.
class ConsoleOutput {
  public:
    explicit ConsoleOutput(platform::OutputStream which) : buffer_(which), stream_(&buffer_) {}
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    ~ConsoleOutput() {
        stream_.flush();
        buffer_.drain();
    }

    std::ostream& stream() { return stream_; }

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(platform::OutputStream which) : which_(which) {}
        // Writes what is left, a cut sequence too.
        void drain();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize n) override;
        int sync() override;

      private:
        platform::OutputStream which_;
        std::string pending_;
    };

    Buffer buffer_;
    std::ostream stream_;
};

// How much of text ends with a whole UTF-8 sequence: a letter cut by a flush waits for its
// other bytes, since a console converts each write on its own.
std::size_t whole_utf8_length(std::string_view text);

}  // namespace qlm
