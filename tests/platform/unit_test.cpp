// Pure parts of the platform: composing command lines, block lengths, the
// executable format and the modules a program is started with.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <os2/errors.h>

#include "commandline.h"
#include "exeformat.h"
#include "hostutil.h"
#include "launch.h"
#include "module_preload.h"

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

namespace {

std::vector<std::string> splitPaths(const char *list)
{
    std::vector<std::string> out;
    for (const char *p = list; *p;) {
        const char *end = strchr(p, ':');
        out.emplace_back(p, end ? size_t(end - p) : strlen(p));
        p = end ? end + 1 : p + strlen(p);
    }
    return out;
}

}  // namespace

// The modules a program needs come by path in the host loader's own order
// (breadth first): the program's own first, the host's C library after the
// platform module that needs it, each once and each a file that exists.
TEST(ModulePreload, ThePathsOfWhatAProgramNeedsInLoadOrder)
{
    PreparedProgram prog;
    ASSERT_EQ(prepareProgram(OS2_BIN_DIR "/hello.exe", &prog), NO_ERROR);
    char list[8192];
    ASSERT_TRUE(resolvePreloads(prog.imageFd, OS2_BIN_DIR ":" OS2_DLL_DIR, list, sizeof(list)));
    close(prog.imageFd);
    std::vector<std::string> paths = splitPaths(list);
    ASSERT_GE(paths.size(), 3u) << list;
    EXPECT_EQ(paths[0], OS2_DLL_DIR "/corvx0.dll");
    EXPECT_EQ(paths[1], OS2_DLL_DIR "/libos2platform.so");
    size_t libc = paths.size();
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i][0], '/') << paths[i];
        EXPECT_EQ(access(paths[i].c_str(), F_OK), 0) << paths[i];
        for (size_t k = 0; k < i; ++k)
            EXPECT_NE(paths[i], paths[k]);
        if (paths[i].size() > 10 && paths[i].compare(paths[i].size() - 10, 10, "/libc.so.6") == 0)
            libc = i;
    }
    EXPECT_LT(libc, paths.size()) << list;
    EXPECT_GT(libc, 1u);
}

// A module found nowhere leaves the search to the loader: nothing is given.
TEST(ModulePreload, AModuleFoundNowhereGivesNothing)
{
    int fd = open(OS2_TEST_MODULE_DIR "/modneeds.dll", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char list[8192] = "untouched";
    EXPECT_FALSE(resolvePreloads(fd, OS2_TEST_MODULE_DIR, list, sizeof(list)));
    ASSERT_TRUE(resolvePreloads(fd, OS2_TEST_MODULE_DIR ":" OS2_TEST_MISSING_DIR, list, sizeof(list)));
    EXPECT_EQ(splitPaths(list)[0], OS2_TEST_MISSING_DIR "/modgone.dll") << list;
    close(fd);
}

// A start after another takes the list it found only while the folders and
// files it rests on are as they were: a module put into an earlier folder
// of the path is the one given next, and once it goes the later one again.
TEST(ModulePreload, AModulePutIntoAnEarlierFolderIsTakenNext)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    const std::string early = std::string(cwd) + "/early";
    ASSERT_EQ(mkdir(early.c_str(), 0755), 0);
    const std::string libraryPath = early + ":" OS2_TEST_MISSING_DIR;
    int fd = open(OS2_TEST_MODULE_DIR "/modneeds.dll", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto first = [&] {
        char list[8192] = "";
        EXPECT_TRUE(resolvePreloads(fd, libraryPath.c_str(), list, sizeof(list)));
        return splitPaths(list).at(0);
    };
    EXPECT_EQ(first(), OS2_TEST_MISSING_DIR "/modgone.dll");
    EXPECT_EQ(first(), OS2_TEST_MISSING_DIR "/modgone.dll");

    const std::string copy = early + "/modgone.dll";
    int in = open(OS2_TEST_MISSING_DIR "/modgone.dll", O_RDONLY | O_CLOEXEC);
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    char buf[65536];
    for (ssize_t n; (n = read(in, buf, sizeof(buf))) > 0;)
        ASSERT_EQ(write(out, buf, size_t(n)), n);
    close(in);
    close(out);
    EXPECT_EQ(first(), copy);

    ASSERT_EQ(unlink(copy.c_str()), 0);
    EXPECT_EQ(first(), OS2_TEST_MISSING_DIR "/modgone.dll");
    close(fd);
}
