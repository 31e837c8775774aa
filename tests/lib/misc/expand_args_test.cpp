// The argument expansion calls in a program that os2run starts with real
// arguments, as a shell would.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "misc_program.h"
#include "os2test.h"

namespace {

// The vector the program printed after the call: "flags text" lines,
// argv[0] left out.
std::string expand(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env = {})
{
    os2test::Os2runResult r = os2test::runThroughOs2run("expand_args", args, env);
    EXPECT_EQ(r.status, 0);
    size_t eol = r.out.find('\n');
    // The first line is argv[0]. Output without any line end is returned whole, so that a failed
    // run shows up in the comparison.
    return eol == std::string::npos ? r.out : r.out.substr(eol + 1);
}

void writeFile(const char *name, const std::string &text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // program is started on it.
    std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

TEST(ExpandArgs, ResponseFilesGiveALineEach)
{
    writeFile("resp", "a b\n\n@resp\nlast");
    // The flags start at 80 for an argument taken as it is; 1 is added for a quoted one, 2 for a
    // response-file line, 4 for a wildcard match and 8 for a word from EXPARGS. Blanks do not
    // split a line, an empty line gives an empty argument, and the @resp inside the file is not
    // expanded again.
    EXPECT_EQ(expand({"response", "@missing", "@resp", "x"}),
              "80 response\n80 @missing\n82 a b\n82 \n82 @resp\n82 last\n80 x\n");
    writeFile("re sp", "quoted");
    EXPECT_EQ(expand({"response", "@re sp"}), "80 response\n81 @re sp\n");
    writeFile("empty", "");
    // An empty file leaves nothing in place of its argument.
    EXPECT_EQ(expand({"response", "@empty", "y"}), "80 response\n80 y\n");
}

TEST(ExpandArgs, LongResponseLinesArePiecesOfTheBuffer)
{
    // A piece holds at most 8191 characters: the first line just fits and leaves no empty piece
    // behind, the second comes as 8191 + 809.
    std::string exact(8191, 'e'), longer(9000, 'l');
    writeFile("resp", exact + "\n" + longer + "\nz\n");
    EXPECT_EQ(expand({"response", "@resp"}),
              "80 response\n82 " + exact + "\n82 " + std::string(8191, 'l') + "\n82 " + std::string(809, 'l') +
                  "\n82 z\n");
}

TEST(ExpandArgs, EnvironmentArgumentsFollowTheProgramName)
{
    // The words go in right after argv[0], before the real arguments; the quotes join y and z and
    // are then removed.
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", "-x \"y z\""}}), "88 -x\n88 y z\n80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", ""}}), "80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", "   "}}), "80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs"}), "80 envargs\n");
}

TEST(ExpandArgs, SplitArgsTable)
{
    os2test::Os2runResult r = os2test::runThroughOs2run("expand_args", {"split"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

namespace {

// The lines of a text, sorted: the directory search gives no order.
std::vector<std::string> sortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Sorting is by byte value, so capitals come first (src/B.c before src/a.c), and expected
    // lists must be written in that order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(ExpandArgs, WildcardsExpandUnlessQuotedOrUnmatched)
{
    // Has to run before the files are written, since this test puts some into dsub and esub
    // without making those folders itself.
    misc::makeTestDrives();
    std::filesystem::create_directories("src");
    for (const char *name : {"x.c", "src/a.c", "src/B.c", "src/n.h", "dsub/Up.C", "esub/Up.C"})
        writeFile(name, "");
    EXPECT_EQ(sortedLines(expand({"wildcard", "*.c", "src/*.c", "*.c q", "no*.z", "plain"})),
              (Lines{"80 no*.z", "80 plain", "80 wildcard", "81 *.c q", "84 src/B.c", "84 src/a.c", "84 x.c"}));
    // Case is ignored in matching. Drive D: gives the name back as written, E: in lower case, and
    // the prefix stays as typed, with or without a slash.
    EXPECT_EQ(sortedLines(expand({"wildcard", "D:/*.c", "E:/*.c", "E:*.C"})),
              (Lines{"80 wildcard", "84 D:/Up.C", "84 E:/up.c", "84 E:up.c"}));
    EXPECT_EQ(expand({"wildcard", "none"}), "80 wildcard\n80 none\n");
}

TEST(ExpandArgs, FnexplodeKeepsTheWholeDirectoryPart)
{
    namespace fs = std::filesystem;
    std::string dir;
    // Each round adds 30 equal letters and a slash, so the length goes 31, 62, 93, 124 with the
    // letters a to d.
    while (dir.size() < 120)
        dir += std::string(30, char('a' + dir.size() / 31)) + "/";
    fs::create_directories(dir);
    writeFile((dir + "f.c").c_str(), "");
    writeFile((dir + "g.c").c_str(), "");
    os2test::Os2runResult r = os2test::runThroughOs2run("expand_args", {"explode", dir + "*.c"});
    EXPECT_EQ(sortedLines(r.out), (Lines{dir + "f.c", dir + "g.c"}));
    // The first folder's name without its slash: it exists but holds no wildcard, and the answer
    // is null just as for a pattern without a match.
    r = os2test::runThroughOs2run("expand_args", {"explode", dir.substr(0, 30)});
    EXPECT_EQ(r.out, "null\n");
    r = os2test::runThroughOs2run("expand_args", {"explode", "*.none"});
    EXPECT_EQ(r.out, "null\n");
}
