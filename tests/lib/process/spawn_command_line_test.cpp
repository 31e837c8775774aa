// The command lines of spawned children, built as they stand: the marked
// form of programs built with the library, the quoting for a C program's
// parser and the escapes for the command interpreter, and the signature
// that tells the kinds apart.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/spawn_command_line.h"

using corvx0::ChildKind;
using corvx0::CommandLine;

namespace {

// The request's argument block: flag byte 0x80, text and a zero byte each.
std::string argBlock(const std::vector<std::string> &args, unsigned char fbFlags = 0x80)
{
    std::string block;
    // For {"prog", "x"} with the default flags this gives 0x80 p r o g 0 0x80 x 0, nine bytes. No
    // byte closes the block as a whole, so its end is known only from the count passed along with
    // it.
    for (const std::string &a : args)
        block += char(fbFlags) + a + '\0';
    return block;
}

// What one build gave: rc is 0 or a negative error number, and line is empty after an error.
// Otherwise it holds the full length with its zero bytes.
struct Built {
    int rc;
    std::string line;
};

Built build(const std::vector<std::string> &args, ChildKind enmKind, bool fQuoteWild = false,
            unsigned char fbFlags = 0x80)
{
    std::string block = argBlock(args, fbFlags);
    CommandLine line;
    int rc = corvx0::spawnBuildCommandLine(block.data(), unsigned(args.size()), enmKind, fQuoteWild, &line);
    // The line contains zero bytes, so it is copied by its length; a copy as a C string would stop
    // after the program name.
    Built b{rc, rc ? std::string() : std::string(line.pch, line.cb)};
    if (!rc) {
        // The buffer grows in blocks of 512 bytes. Checked here, this rule is tested with each
        // successful build in the file.
        EXPECT_EQ(line.cbAlloc % 512, 0u);
        EXPECT_GE(line.cbAlloc, line.cb);
    }
    // The caller owns the buffer. It is freed after an error as well, so pch must then be null or
    // a block from malloc.
    free(line.pch);
    return b;
}

// "prog\0" and the tail with its two closing zero bytes.
std::string oneLine(const std::string &tail)
{
    // The lengths are given because a string made from the bare literal would end at its first
    // zero byte.
    return std::string("prog\0", 5) + tail + std::string("\0\0", 2);
}

}  // namespace

TEST(SpawnCommandLine, APlainProgramGetsItsArgumentsQuotedForItsParser)
{
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    // Backslashes count only in front of a quote: n of them become 2n + 1 before a quote in the
    // text, so one gives three and two give five. At the end of a quoted argument they are
    // doubled, or the last would escape the closing quote; "dir\" without a space needs no quotes
    // and keeps its single one. An empty argument must become a pair of quotes, or it would
    // vanish. Characters such as & stay bare, as no interpreter reads this line.
    const Case cases[] = {
        {{"prog", "a", "b"}, "a b"},
        {{"prog", "two words"}, "\"two words\""},
        {{"prog", "tab\there"}, "\"tab\there\""},
        {{"prog", ""}, "\"\""},
        {{"prog", "say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"prog", "a\"b"}, "a\\\"b"},
        {{"prog", "a\\\"b"}, "a\\\\\\\"b"},
        {{"prog", "a\\\\\"b"}, "a\\\\\\\\\\\"b"},
        {{"prog", "dir\\ x\\"}, "\"dir\\ x\\\\\""},
        {{"prog", "dir\\"}, "dir\\"},
        {{"prog", "dir x\\\\"}, "\"dir x\\\\\\\\\""},
        {{"prog", "it's"}, "\"it's\""},
        {{"prog", "a&b|c"}, "a&b|c"},
        {{"prog"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        Built b = build(c.args, ChildKind::Plain);
        ASSERT_EQ(b.rc, 0);
        EXPECT_EQ(b.line, oneLine(c.tail));
    }
}

TEST(SpawnCommandLine, WildcardsAndResponseFilesAreQuotedOnRequest)
{
    struct Case {
        std::string arg;
        std::string plain, wild;
    };
    // Quotes keep the child's start-up code from expanding the argument. A lone "@" names no file
    // and stays bare even on request.
    const Case cases[] = {
        {"*.c", "*.c", "\"*.c\""},
        {"a?", "a?", "\"a?\""},
        {"@list", "@list", "\"@list\""},
        {"@", "@", "@"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(build({"prog", c.arg}, ChildKind::Plain, false).line, oneLine(c.plain));
        EXPECT_EQ(build({"prog", c.arg}, ChildKind::Plain, true).line, oneLine(c.wild));
        EXPECT_EQ(build({"prog", c.arg}, ChildKind::Interpreter, true).line, oneLine(c.wild));
    }
}

// Each character the interpreter acts on reaches it literally; an argument
// that cannot is refused rather than run as a command.
TEST(SpawnCommandLine, TheCommandInterpreterGetsItsCharactersEscaped)
{
    // Outside quotes each of these characters gets a caret; inside quotes a caret would be passed
    // on as text, so none is added. An argument with both a quote and such a character is refused:
    // its own quote would change what counts as quoted.
    for (char ch : std::string("&|<>^()%")) {
        SCOPED_TRACE(ch);
        std::string arg = std::string("a") + ch + "b";
        EXPECT_EQ(build({"cmd.exe", "/c", "x.cmd", arg}, ChildKind::Interpreter).line,
                  std::string("cmd.exe\0", 8) + "/c x.cmd a^" + ch + "b" + std::string("\0\0", 2));
        EXPECT_EQ(build({"cmd.exe", "a b" + std::string(1, ch)}, ChildKind::Interpreter).line,
                  std::string("cmd.exe\0", 8) + "\"a b" + ch + "\"" + std::string("\0\0", 2))
            << "inside quotes it is literal";
        EXPECT_EQ(build({"cmd.exe", "a\"" + std::string(1, ch)}, ChildKind::Interpreter).rc, -EINVAL);
    }
    struct Case {
        std::string arg, tail;
    };
    // Quotes within an argument go through without a backslash here, unlike the form for a plain
    // program, and "it's" needs no quotes.
    const Case cases[] = {
        {"say \"hi\"", "\"say \"hi\"\""},
        {"a\\b", "a\\b"},
        {"", "\"\""},
        {"it's", "it's"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        Built b = build({"prog", c.arg}, ChildKind::Interpreter);
        ASSERT_EQ(b.rc, 0);
        EXPECT_EQ(b.line, oneLine(c.tail));
    }
}

TEST(SpawnCommandLine, AChildOfTheLibraryGetsTheMarkedForm)
{
    // Eight bytes including the closing zero. The marker stands directly after the program name,
    // at offset 5 for "prog".
    const std::string marker("\x7FQuarn\x7F\0", 8);
    Built b = build({"prog", "two words", "", "q\"\\"}, ChildKind::LibraryAware);
    ASSERT_EQ(b.rc, 0);
    // Nothing is quoted or escaped: each argument is its flag byte, its raw text and a zero. That
    // makes 11 bytes for "two words", 2 for the empty one and 5 for the last, and one more zero
    // ends the list, 19 in all. The flag 0xA0 is the given 0x80 with bit 5 added.
    EXPECT_EQ(b.line, std::string("prog\0", 5) + marker + std::string("\xA0two words\0\xA0\0\xA0q\"\\\0\0", 19));
    // Bits 6 and 7 of the caller's flag byte are kept; bit 5 is set.
    for (unsigned char fb : {0x00, 0x40, 0x80, 0xC0, 0x1F}) {
        SCOPED_TRACE(int(fb));
        Built f = build({"prog", "x"}, ChildKind::LibraryAware, false, fb);
        // The name with its zero (5), the marker (8), flag, "x" and zero (3), and the final zero
        // (1). The flag byte is thus at 5 + 8 = 13. Of the values tried, 0xC0 becomes 0xE0, while
        // 0x1F loses its low bits and becomes 0x20.
        ASSERT_EQ(f.line.size(), 5u + 8u + 3u + 1u);
        EXPECT_EQ(static_cast<unsigned char>(f.line[13]), (fb & 0xC0) | 0x20);
    }
    // The wildcard request changes nothing here.
    EXPECT_EQ(build({"prog", "*"}, ChildKind::LibraryAware, true).line,
              std::string("prog\0", 5) + marker + std::string("\xA0*\0\0", 4));
}

// Without even a program name there is no marker either, so the three kinds give the same line.
TEST(SpawnCommandLine, NoArgumentsGiveTwoZeroBytes)
{
    for (ChildKind k : {ChildKind::LibraryAware, ChildKind::Plain, ChildKind::Interpreter})
        EXPECT_EQ(build({}, k).line, std::string("\0\0", 2));
}

TEST(SpawnCommandLine, LongLinesGrowTheBuffer)
{
    std::vector<std::string> args{"prog"};
    for (int i = 0; i < 300; ++i)
        args.push_back(std::string(50, char('a' + i % 26)) + " \"");
    Built b = build(args, ChildKind::Plain);
    ASSERT_EQ(b.rc, 0);
    // Each argument has 50 letters, a space and a quote. With a separator, two enclosing quotes
    // and a backslash it takes 56 bytes, and the last has no separator: 5 + 16800 - 1 + 2 = 16806
    // bytes, far beyond one block of 512.
    EXPECT_EQ(b.line.size(), 5u + 300u * (1 + 50 + 1 + 2 + 1 + 1) - 1 + 2);
}

TEST(SpawnCommandLine, TheSignatureTellsAProgramOfTheLibrary)
{
    std::string head(512, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    // The text fills bytes 64 to 103, so the digit that must follow it is byte 104.
    head.replace(64, 40, "OS/2 executable module built for Quarn v");
    head[104] = '1';
    EXPECT_TRUE(corvx0::spawnIsLibraryAware(head.data(), 512));
    EXPECT_TRUE(corvx0::spawnIsLibraryAware(head.data(), 128));
    // The text and digit would fit in 105 bytes, but a head shorter than 128 is turned down before
    // its content matters.
    EXPECT_FALSE(corvx0::spawnIsLibraryAware(head.data(), 127)) << "under 128 bytes";
    std::string noDigit = head;
    noDigit[104] = 'x';
    EXPECT_FALSE(corvx0::spawnIsLibraryAware(noDigit.data(), 512));
    // Byte 70 lies within the text: one wrong character is enough to refuse the match.
    std::string other = head;
    other[70] = '?';
    EXPECT_FALSE(corvx0::spawnIsLibraryAware(other.data(), 512));
    std::string noMz = head;
    noMz[1] = 'X';
    EXPECT_FALSE(corvx0::spawnIsLibraryAware(noMz.data(), 512));
}
