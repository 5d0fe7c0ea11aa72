/*
 * Turns bytes into UTF-8 that can be shown. cp1252_to_utf8 maps each byte to one code point, while
 * sanitize_utf8 walks over sequences of one to four bytes and copies the valid ones; both write
 * new characters through append_utf8. display_name needs sanitize_utf8 only off Windows, where the
 * path's native form is plain bytes.
 */
#include "core/text.hpp"

#include <array>
#include <cstdint>

namespace qlm {
namespace {

// The lead byte carries the length and the top bits, each following byte six more: U+20AC becomes
// E2 82 AC. The range of cp is not checked here.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// 0x80..0x9F of Windows-1252; the five holes of the code page show as the replacement mark.
constexpr char32_t kHole = kReplacement;
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, kHole,  0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kHole,  0x017D, kHole,   // 0x88
    kHole,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kHole,  0x017E, 0x0178,  // 0x98
};

}  // namespace

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    // A starting size, not a limit: a euro sign takes three bytes and the string grows if needed.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) {
            append_utf8(out, kHighControls[b - 0x80]);
        } else {
            // Outside 0x80..0x9F the byte is the code point itself: 0xE4 is U+00E4, written as C3
            // A4.
            append_utf8(out, b);
        }
    }
    return out;
}

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Stays 0 for a byte that cannot start a sequence, such as a stray continuation byte
        // (0x80..0xBF).
        std::size_t len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        }
        // Keeps bytes[i + k] inside the input when the last sequence is cut short.
        bool valid = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto cont = static_cast<unsigned char>(bytes[i + k]);
            valid = (cont & 0xC0) == 0x80;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
        if (valid) {
            // Indexed by len: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so
            // it is refused.
            static constexpr std::array<char32_t, 5> kMinimum = {0, 0, 0x80, 0x800, 0x10000};
            valid = cp >= kMinimum[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (valid) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            append_utf8(out, kReplacement);
            // Steps over one byte only, so that what follows a broken lead byte is kept: E2 41
            // gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

std::string display_name(const std::filesystem::path& name) {
#ifdef _WIN32
    const auto u8 = name.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return sanitize_utf8(name.native());
#endif
}

}  // namespace qlm
