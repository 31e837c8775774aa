// The start-up's command-line parser, compiled into the test as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/command_line.h"

using corvx0::parseCommandLine;

namespace {

struct Arg {
    unsigned flag;
    std::string text;
};

// Parses twice, as the start-up must: with null buffers to learn the sizes, then into buffers of
// just those sizes. Both passes must report the same counts, or the second could write past the
// pool.
std::vector<Arg> parse(const std::string &cmd)
{
    auto counted = parseCommandLine(cmd.c_str(), nullptr, nullptr);
    // The filler is not zero, so an argument left without its terminator would run on into it and
    // upset the byte sum below.
    std::string pool(counted.cbPool, '#');
    std::vector<char *> argv(counted.argc);
    auto stored = parseCommandLine(cmd.c_str(), pool.data(), argv.data());
    EXPECT_EQ(stored.cbPool, counted.cbPool);
    EXPECT_EQ(stored.argc, counted.argc);
    std::vector<Arg> out;
    size_t bytes = 0;
    for (char *a : argv) {
        out.push_back({static_cast<unsigned char>(a[-1]), a});
        // Each argument takes its text plus two bytes, the flag before it and the zero after it:
        // "prog" takes 6. The sum must fill the pool exactly.
        bytes += out.back().text.size() + 2;
    }
    EXPECT_EQ(bytes, counted.cbPool);
    return out;
}

// The explicit lengths keep the embedded zeros, which a plain literal would lose at the first one.
std::string tail(const char *t) { return std::string("prog\0", 5) + t + std::string("\0\0", 2); }

}  // namespace

TEST(CommandLineParser, Tails)
{
    // A quoted section anywhere turns the whole argument's flag from 0x80 to 0x81, even an empty
    // one; an escaped quote does not.
    struct Case {
        const char *tail;
        std::vector<Arg> args;  // after the program name
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a \"b c\" d", {{0x80, "a"}, {0x81, "b c"}, {0x80, "d"}}},
        {"it's", {{0x80, "it's"}}},
        {"'x y'", {{0x81, "x y"}}},
        {"a\"b c\"d", {{0x81, "ab cd"}}},
        {"\"\"", {{0x81, ""}}},
        {"\"it's\" 'say \"hi\"'", {{0x81, "it's"}, {0x81, "say \"hi\""}}},
        {"\"\"'quoted once bit'", {{0x81, "quoted once bit"}}},
        {"\\\\\\\"x", {{0x80, "\\\"x"}}},          // three backslashes and a quote
        {"\\\\\"a b\" c", {{0x81, "\\a b"}, {0x80, "c"}}},  // two: one backslash, then a section
        {"a\\b\\\\c", {{0x80, "a\\b\\\\c"}}},        // before anything else all are kept
        {"'a\\\"b'", {{0x81, "a\\\"b"}}},            // backslash plain in single quotes
        {"\"a\\\"b\"", {{0x81, "a\"b"}}},            // but not in double quotes
        {"\"never closed", {{0x81, "never closed"}}},
        {"\tx\ty ", {{0x80, "x"}, {0x80, "y"}}},
    };
    for (auto &c : cases) {
        auto got = parse(tail(c.tail));
        // Stops here on a wrong count, because the loop below indexes got by the expected
        // arguments.
        ASSERT_EQ(got.size(), c.args.size() + 1) << c.tail;
        EXPECT_EQ(got[0].flag, 0x80u);
        EXPECT_EQ(got[0].text, "prog");
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(got[i + 1].flag, c.args[i].flag) << c.tail << " #" << i;
            EXPECT_EQ(got[i + 1].text, c.args[i].text) << c.tail << " #" << i;
        }
    }
}

TEST(CommandLineParser, MarkedBlock)
{
    // After the marker each string is a flag byte and literal text, so quotes and backslashes
    // stay. A lone 0x80 is an empty argument; only a string without even a flag ends the list.
    const std::string marker("\x7FQuarn\x7F\0", 8);
    auto got = parse(std::string("prog\0", 5) + marker + std::string("\xA0one two\0\x80\0\xC0\"\\\0\0", 15));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].flag, 0xA0u);
    EXPECT_EQ(got[1].text, "one two");
    EXPECT_EQ(got[2].flag, 0x80u);
    EXPECT_EQ(got[2].text, "");
    EXPECT_EQ(got[3].flag, 0xC0u);
    EXPECT_EQ(got[3].text, "\"\\");

    EXPECT_EQ(parse(std::string("prog\0", 5) + marker + std::string("\0", 1)).size(), 1u);

    // A flag byte without bit 7 is reported and kept.
    std::string bad = std::string("prog\0", 5) + marker + std::string("\x21x\0\x80y\0\0", 7);
    // The counting pass alone already reports bad flags, and argc includes the program name: prog,
    // x and y.
    auto r = parseCommandLine(bad.c_str(), nullptr, nullptr);
    EXPECT_EQ(r.argc, 3);
    EXPECT_EQ(r.cBadFlags, 1u);
    EXPECT_EQ(r.firstBadFlag, 0x21u);
    EXPECT_EQ(parse(bad)[1].flag, 0x21u);
}
