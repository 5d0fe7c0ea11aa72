#include "console/console_output.hpp"

namespace qlm {

std::size_t whole_utf8_length(std::string_view text) {
    // The last lead byte lies at most three bytes back in text that is UTF-8.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const std::size_t at = text.size() - back;
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte
        }
        const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        return length > back ? at : text.size();
    }
    return text.size();  // no lead byte: not UTF-8, written as it is
}

ConsoleOutput::Buffer::int_type ConsoleOutput::Buffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        pending_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
}

std::streamsize ConsoleOutput::Buffer::xsputn(const char* text, std::streamsize n) {
    pending_.append(text, static_cast<std::size_t>(n));
    return n;
}

void ConsoleOutput::Buffer::drain() {
    if (!pending_.empty()) {
        platform::write_output(which_, pending_);
        pending_.clear();
    }
}

int ConsoleOutput::Buffer::sync() {
    const std::size_t whole = whole_utf8_length(pending_);
    if (whole == 0) {
        return 0;
    }
    const bool written =
        platform::write_output(which_, std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return written ? 0 : -1;
}

}  // namespace qlm
