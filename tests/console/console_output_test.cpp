#include "console/console_output.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "savegame_fixture.hpp"

namespace qlm {
namespace {

TEST(ConsoleOutput, AFlushWritesOnlyWholeLetters) {
    struct Case {
        std::string text;
        std::size_t whole;
    };
    const Case cases[] = {
        {"", 0},
        {"opening '", 9},
        {"\xC3", 0},                  // Ä cut after its first byte
        {"x\xC3\x84", 3},             // Ä whole
        {"x\xE2\x80", 1},             // … cut
        {"x\xE2\x80\xA6", 4},         // … whole
        {"x\xF0\x9F\x8F", 1},         // a letter of four bytes, cut
        {"x\xF0\x9F\x8F\xB0", 5},     // whole
        {"\x80\x80\x80\x80\x80", 5},  // no lead byte at all: not UTF-8, written as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_utf8_length(c.text), c.whole) << c.text;
    }
}

#ifndef _WIN32
// Standard output redirected to a file: the bytes are UTF-8, a letter cut by a flush is
// written whole with the next one, and what is left goes at the end.
TEST(ConsoleOutput, WritesUtf8ToAFileWithoutCuttingALetter) {
    fixture::TempDir dir;
    const auto file = dir / "out.txt";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    FILE* redirected = std::fopen(file.c_str(), "w");
    ASSERT_NE(redirected, nullptr);
    ::dup2(::fileno(redirected), STDOUT_FILENO);
    std::string after_cut;
    {
        ConsoleOutput out(platform::OutputStream::out);
        out.stream() << "opening '\xC3" << std::flush;
        after_cut = fixture::read_file(file).size() == 9 ? "held" : "written";
        out.stream() << "\x84rger.DBS' ... done\n" << std::flush;
        out.stream() << "left";
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fclose(redirected);
    EXPECT_EQ(after_cut, "held");
    const auto bytes = fixture::read_file(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "opening '\xC3\x84rger.DBS' ... done\nleft");
}
#endif

}  // namespace
}  // namespace qlm
