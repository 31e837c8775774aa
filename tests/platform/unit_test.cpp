// Pure parts of the platform: composing command lines, block lengths and
// the executable format.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "commandline.h"
#include "exeformat.h"
#include "hostutil.h"

using namespace os2;

static std::string compose(std::vector<const char *> args)
{
    std::vector<char *> argv;
    for (auto *a : args)
        argv.push_back(const_cast<char *>(a));
    std::string out(composedCommandLineLength(int(argv.size()), argv.data()), '#');
    composeCommandLine(int(argv.size()), argv.data(), out.data());
    return out;
}

TEST(CommandLine, ComposedAsAShellPassesIt)
{
    struct Case {
        std::vector<const char *> argv;
        std::string want;
    } cases[] = {
        {{"p.exe"}, std::string("p.exe\0\0", 7)},
        {{"p.exe", "a", "b"}, std::string("p.exe\0a b\0\0", 11)},
        {{"p", "b c"}, std::string("p\0\"b c\"\0\0", 9)},
        {{"p", ""}, std::string("p\0\"\"\0\0", 6)},
        {{"p", "say \"hi\""}, std::string("p\0\"say \\\"hi\\\"\"\0\0", 16)},
        {{"p", "a b\\"}, std::string("p\0\"a b\\\\\"\0\0", 11)},
        {{"p", "x\\y"}, std::string("p\0x\\y\0\0", 7)},
        {{"p", "it's"}, std::string("p\0\"it's\"\0\0", 10)},
    };
    for (auto &c : cases)
        EXPECT_EQ(compose(c.argv), c.want) << c.argv.back();
}

TEST(CommandLine, BlockLengths)
{
    EXPECT_EQ(argumentBlockLength("p\0\0"), 3u);
    EXPECT_EQ(argumentBlockLength("prog\0tail\0\0"), 11u);
    EXPECT_EQ(argumentBlockLength("\0\0"), 2u);
    // The marked block: flag bytes are never zero, the list ends with one.
    const char marked[] = "p\0\x7FQuarn\x7F\0\x80" "a\0\xA0\0\0";
    EXPECT_EQ(argumentBlockLength(marked), sizeof(marked) - 1);
    const char empty[] = "p\0\x7FQuarn\x7F\0\0";
    EXPECT_EQ(argumentBlockLength(empty), sizeof(empty) - 1);
    EXPECT_EQ(multiStringLength("\0"), 1u);
    EXPECT_EQ(multiStringLength("A=1\0B=2\0\0"), 9u);
}

TEST(ExeFormat, HeaderRoundTrip)
{
    unsigned char h[kExeHeaderSize];
    buildExeHeader(h, 5000, true);
    EXPECT_EQ(memcmp(h, "MZ", 2), 0);
    EXPECT_EQ(memcmp(h + 64, "OS/2 executable module built for Quarn v", 40), 0);
    EXPECT_TRUE(h[104] >= '0' && h[104] <= '9');
    ExeInfo info = classifyExe(h, sizeof(h), kExeHeaderSize + 5000);
    EXPECT_EQ(info.kind, ExeKind::Wrapped);
    EXPECT_EQ(info.elfOffset, kExeHeaderSize);
    EXPECT_TRUE(info.libraryAware);

    buildExeHeader(h, 5000, false);
    info = classifyExe(h, sizeof(h), kExeHeaderSize + 5000);
    EXPECT_EQ(info.kind, ExeKind::Wrapped);
    EXPECT_FALSE(info.libraryAware);
}

TEST(ExeFormat, WhatIsNotAProgram)
{
    const unsigned char text[] = "hello";
    EXPECT_EQ(classifyExe(text, 5, 5).kind, ExeKind::NotProgram);
    EXPECT_EQ(classifyExe(text, 0, 0).kind, ExeKind::NotProgram);
    const unsigned char mz[] = "MZ.....";
    EXPECT_EQ(classifyExe(mz, 7, 7).kind, ExeKind::BadFormat);
    unsigned char h[kExeHeaderSize];
    buildExeHeader(h, 100, true);
    EXPECT_EQ(classifyExe(h, sizeof(h), kExeHeaderSize).kind, ExeKind::BadFormat);  // image cut off
    const unsigned char elf[] = "\x7F" "ELF....";
    EXPECT_EQ(classifyExe(elf, 8, 8).kind, ExeKind::PlainElf);
}
