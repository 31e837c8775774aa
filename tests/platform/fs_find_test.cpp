// Directory searches: wildcards and attribute masks over many refills of a
// small buffer, every level's records, "." and "..", host names OS/2
// cannot spell, and the ends of a search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "fs_support.h"

using namespace fstest;

namespace {

// The name of a record at a level, and its attribute.
struct Found {
    std::string name;
    ULONG attr;
    // Filled only at the two levels that report the size of the attributes; at the others it stays
    // zero.
    ULONG cbList;
};

// Reads the fields by byte offset, with memcpy, so one function serves all four layouts. The L
// levels hold two 64-bit sizes where the others hold 32-bit ones, which moves the attribute from
// 24 to 32. The EASIZE levels put a 4-byte cbList after it, which moves the length byte from 28 to
// 32, or from 36 to 40. The name starts right after its length byte.
Found recordAt(const uint8_t *r, ULONG level)
{
    Found f{};
    switch (level) {
    case FIL_STANDARD:
        memcpy(&f.attr, r + 24, 4);
        f.name.assign(reinterpret_cast<const char *>(r + 29), r[28]);
        break;
    case FIL_QUERYEASIZE:
        memcpy(&f.attr, r + 24, 4);
        memcpy(&f.cbList, r + 28, 4);
        f.name.assign(reinterpret_cast<const char *>(r + 33), r[32]);
        break;
    case FIL_STANDARDL:
        memcpy(&f.attr, r + 32, 4);
        f.name.assign(reinterpret_cast<const char *>(r + 37), r[36]);
        break;
    case FIL_QUERYEASIZEL:
        memcpy(&f.attr, r + 32, 4);
        memcpy(&f.cbList, r + 36, 4);
        f.name.assign(reinterpret_cast<const char *>(r + 41), r[40]);
        break;
    }
    return f;
}

// Every name a search finds, with a buffer of cbBuf bytes per call.
std::set<std::string> findAll(const char *pattern, ULONG attr, ULONG level = FIL_QUERYEASIZEL, ULONG cbBuf = 100,
                              int *calls = nullptr)
{
    std::set<std::string> names;
    std::vector<uint8_t> buf(cbBuf);
    HDIR h = HDIR_CREATE;
    // In and out: the most records wanted going in, the number delivered coming back, which is why
    // it is set again before each further call.
    ULONG count = 50;
    // With the default 100 bytes, alpha.txt at FIL_QUERYEASIZEL takes 41 + 9 = 50 bytes, 52 once
    // aligned, so a second record like it would end at 102 and needs another call.
    APIRET rc = DosFindFirst(pattern, &h, attr, buf.data(), cbBuf, &count, level);
    int n = 0;
    while (rc == NO_ERROR) {
        ++n;
        EXPECT_GT(count, 0u) << "never success without a record";
        const uint8_t *r = buf.data();
        for (ULONG i = 0; i < count; ++i) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 4, 0u) << "records on 4-byte boundaries";
            names.insert(recordAt(r, level).name);
            ULONG next;
            memcpy(&next, r, 4);
            // The link is zero in the last record and in no other: with count 3, records 0 and 1
            // must lead on and record 2 must not.
            EXPECT_EQ(next == 0, i + 1 == count);
            r += next;
        }
        count = 50;
        rc = DosFindNext(h, buf.data(), cbBuf, &count);
    }
    EXPECT_EQ(rc, ULONG(ERROR_NO_MORE_FILES)) << pattern;
    // Without one successful call there is no search to continue or close.
    if (n) {
        count = 50;
        EXPECT_EQ(DosFindNext(h, buf.data(), cbBuf, &count), ULONG(ERROR_NO_MORE_FILES)) << "and again";
        EXPECT_EQ(DosFindClose(h), NO_ERROR);
    }
    if (calls)
        *calls = n;
    return names;
}

// Builds the folder that the tests search: eight ordinary entries, forty logs to outlast a small
// buffer, and two names made on the host alone. A file added here changes the expected sets and
// the count of 50 below.
class FsFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir("tree", 0755);
        makeFile("tree\\alpha.txt", "a");
        makeFile("tree\\Beta.TXT", "bb");
        makeFile("tree\\gamma.dat", "ccc");
        makeFile("tree\\noext", "");
        makeFile("tree\\hidden.txt", "", FILE_HIDDEN);
        makeFile("tree\\system.txt", "", FILE_SYSTEM);
        makeFile("tree\\readonly.txt", "", FILE_READONLY);
        mkdir("tree/Sub.dir", 0755);
        for (int i = 0; i < 40; ++i)
            makeFile(("tree\\entry" + std::string(1, char('0' + i / 10)) + char('0' + i % 10) + ".log").c_str());
        // Host names OS/2 cannot spell.
        close(creat("tree/bad:name.txt", 0644));
        close(creat("tree/tab\tname.txt", 0644));
    }
};

}  // namespace

TEST_F(FsFind, WildcardsAndMasksOverRefills)
{
    using S = std::set<std::string>;
    const ULONG all = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_READONLY | FILE_ARCHIVED;
    struct Case {
        const char *pattern;
        // Hidden files, system files and folders show up only when their bit is given, while
        // readonly.txt is found even with 0. A MUST_HAVE bit narrows further: * with the pair of
        // system bits leaves system.txt alone of all the files.
        ULONG attr;
        S expect;
    } cases[] = {
        {"tree\\*.txt", 0, {"alpha.txt", "Beta.TXT", "readonly.txt"}},
        {"tree\\*.TXT", FILE_HIDDEN, {"alpha.txt", "Beta.TXT", "readonly.txt", "hidden.txt"}},
        {"tree\\*.txt", FILE_SYSTEM | FILE_HIDDEN, {"alpha.txt", "Beta.TXT", "readonly.txt", "hidden.txt", "system.txt"}},
        {"tree\\?????.*", 0, {"alpha.txt", "gamma.dat", "noext"}},
        {"tree\\b*", all, {"Beta.TXT"}},
        {"tree\\*.dir", 0, {}},
        {"tree\\*.dir", FILE_DIRECTORY, {"Sub.dir"}},
        {"tree\\s*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY, {"Sub.dir"}},
        {"tree\\*", FILE_SYSTEM | MUST_HAVE_SYSTEM, {"system.txt"}},
        {"tree\\*.txt", MUST_HAVE_READONLY, {"readonly.txt"}},
        {"tree\\NOEXT", 0, {"noext"}},
        {"tree\\entry3?.log", 0, {"entry30.log", "entry31.log", "entry32.log", "entry33.log", "entry34.log",
                                  "entry35.log", "entry36.log", "entry37.log", "entry38.log", "entry39.log"}},
        {"tree\\sub.dir\\*", FILE_DIRECTORY, {".", ".."}},
        {"tree\\nothing*", all, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(findAll(c.pattern, c.attr), c.expect);
    }
    // Everything, at each level, across refills of a buffer that holds a
    // few records at a time.
    S everything = findAll("tree\\*", all, FIL_QUERYEASIZEL, 4096);
    EXPECT_EQ(everything.size(), 2u + 8 + 40) << "with . and .., without the names OS/2 cannot spell";
    EXPECT_EQ(everything.count("bad:name.txt") + everything.count("tab\tname.txt"), 0u);
    for (ULONG level : {FIL_STANDARD, FIL_QUERYEASIZE, FIL_STANDARDL, FIL_QUERYEASIZEL}) {
        SCOPED_TRACE(level);
        int calls = 0;
        EXPECT_EQ(findAll("tree\\*.*", all, level, 120, &calls), everything);
        // A log record takes at least 29 + 11 = 40 bytes, so no more than three fit in 120 and the
        // forty logs alone need 14 calls.
        EXPECT_GT(calls, 10);
    }
}

TEST_F(FsFind, RecordsOfEachLevel)
{
    alignas(4) uint8_t buf[512];
    for (ULONG level : {FIL_STANDARD, FIL_QUERYEASIZE, FIL_STANDARDL, FIL_QUERYEASIZEL}) {
        SCOPED_TRACE(level);
        HDIR h = HDIR_CREATE;
        ULONG count = 1;
        ASSERT_EQ(DosFindFirst("TREE\\BETA.txt", &h, 0, buf, sizeof(buf), &count, level), NO_ERROR);
        ASSERT_EQ(count, 1u);
        Found f = recordAt(buf, level);
        EXPECT_EQ(f.name, "Beta.TXT") << "the spelling of the disk";
        EXPECT_EQ(f.attr, ULONG(FILE_ARCHIVED));
        // A file without attributes reports 4, the size of a list that is only its own length
        // field.
        if (level == FIL_QUERYEASIZE || level == FIL_QUERYEASIZEL)
            EXPECT_EQ(f.cbList, 4u);
        ULONG cbFile;
        // The size starts at byte 16 at every level; at the L levels these four bytes are the low
        // half of a 64-bit value, enough for a small file.
        memcpy(&cbFile, buf + 16, 4);
        EXPECT_EQ(cbFile, 2u);
        EXPECT_EQ(DosFindClose(h), NO_ERROR);
        EXPECT_EQ(DosFindClose(h), ULONG(ERROR_INVALID_HANDLE));
        count = 1;
        EXPECT_EQ(DosFindNext(h, buf, sizeof(buf), &count), ULONG(ERROR_INVALID_HANDLE));
    }
    // Too small for one record; a missing folder; nothing that matches.
    HDIR h = HDIR_CREATE;
    ULONG count = 1;
    // The 20 bytes end before even the fixed part of a record, whose name starts at 29.
    EXPECT_EQ(DosFindFirst("tree\\alpha.txt", &h, 0, buf, 20, &count, FIL_STANDARD), ULONG(ERROR_BUFFER_OVERFLOW));
    h = HDIR_CREATE;
    EXPECT_EQ(DosFindFirst("nowhere\\*", &h, 0, buf, sizeof(buf), &count, FIL_STANDARD), ULONG(ERROR_PATH_NOT_FOUND));
    h = HDIR_CREATE;
    EXPECT_EQ(DosFindFirst("tree\\*.none", &h, 0, buf, sizeof(buf), &count, FIL_STANDARD),
              ULONG(ERROR_NO_MORE_FILES));
    EXPECT_EQ(count, 0u);
    // The failed search above set it to 0.
    count = 1;
    EXPECT_EQ(DosFindFirst("tree\\*", &h, 0, buf, sizeof(buf), &count, 7), ULONG(ERROR_INVALID_LEVEL));

    // The system handle is one search that each new one replaces.
    HDIR sys = HDIR_SYSTEM;
    count = 1;
    ASSERT_EQ(DosFindFirst("tree\\alpha.txt", &sys, 0, buf, sizeof(buf), &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(sys, HDIR_SYSTEM);
    count = 1;
    // No close in between: starting again on the same handle drops the first search.
    ASSERT_EQ(DosFindFirst("tree\\gamma.dat", &sys, 0, buf, sizeof(buf), &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(recordAt(buf, FIL_STANDARD).name, "gamma.dat");
    EXPECT_EQ(DosFindClose(sys), NO_ERROR);
}

// A search that reached the end stays there: a name made afterwards is
// for the next search.
TEST_F(FsFind, AnEndedSearchStaysEnded)
{
    alignas(4) uint8_t buf[4096];
    HDIR h = HDIR_CREATE;
    ULONG count = 100;
    ASSERT_EQ(DosFindFirst("tree\\*", &h, 0, buf, sizeof(buf), &count, FIL_STANDARD), NO_ERROR);
    APIRET rc;
    do {
        count = 100;
    } while ((rc = DosFindNext(h, buf, sizeof(buf), &count)) == NO_ERROR);
    ASSERT_EQ(rc, ULONG(ERROR_NO_MORE_FILES));
    makeFile("tree\\late.txt", "l");
    count = 100;
    EXPECT_EQ(DosFindNext(h, buf, sizeof(buf), &count), ULONG(ERROR_NO_MORE_FILES));
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
    // Shows that the file is there to be found, so the silence above came from the old search's
    // state.
    EXPECT_EQ(findAll("tree\\l*", 0), (std::set<std::string>{"late.txt"}));
}

// A drive's root has no "." and "..".
TEST_F(FsFind, NoDotsAtADrivesRoot)
{
    // Drives count from A = 1, so 20 is T:.
    ASSERT_EQ(os2SetDrive(20, (cwd() + "/tree").c_str(), "HPFS"), NO_ERROR);
    std::set<std::string> names = findAll("T:\\*", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM);
    EXPECT_EQ(names.count("."), 0u);
    EXPECT_EQ(names.count(".."), 0u);
    // Proves that the mask let folders in, so the missing dots are not merely filtered out.
    EXPECT_EQ(names.count("Sub.dir"), 1u);
    names = findAll("T:\\sub.dir\\*", FILE_DIRECTORY);
    EXPECT_EQ(names, (std::set<std::string>{".", ".."}));
}

TEST_F(FsFind, NamesWithoutWildcards)
{
    // Spelt as stored, in another case, and under a folder spelt in
    // another case; case variants on the host each come once.
    close(creat("tree/beta.txt", 0644));
    struct Case {
        const char *spec;
        std::set<std::string> names;
    } cases[] = {
        {"tree\\alpha.txt", {"alpha.txt"}},
        {"tree\\ALPHA.TXT", {"alpha.txt"}},
        {"TREE\\sub.DIR\\..\\Alpha.Txt", {"alpha.txt"}},
        {"TREE\\alpha.txt", {"alpha.txt"}},
        {"tree\\Beta.TXT", {"Beta.TXT", "beta.txt"}},
        {"tree\\BETA.txt", {"Beta.TXT", "beta.txt"}},
        {"tree\\Sub.dir", {"Sub.dir"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(findAll(c.spec, FILE_DIRECTORY, FIL_STANDARD), c.names) << c.spec;

    // The exact spelling comes first.
    uint8_t buf[100];
    HDIR h = HDIR_CREATE;
    // Asking for one record makes the order visible: Beta.TXT matches as well, but must not come
    // first.
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("tree\\beta.txt", &h, 0, buf, sizeof(buf), &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(recordAt(buf, FIL_STANDARD).name, "beta.txt");
    EXPECT_EQ(DosFindClose(h), NO_ERROR);

    // Missing names and folders, and a file in a folder's place.
    for (const char *spec : {"tree\\missing", "TREE\\missing"}) {
        h = HDIR_CREATE;
        count = 1;
        EXPECT_EQ(DosFindFirst(spec, &h, 0, buf, sizeof(buf), &count, FIL_STANDARD), ULONG(ERROR_NO_MORE_FILES)) << spec;
    }
    // Here the part before the last backslash is no folder, whether absent or a file, and the
    // error is about the path instead.
    for (const char *spec : {"nowhere\\alpha.txt", "tree\\alpha.txt\\x", "TREE\\ALPHA.TXT\\x"}) {
        h = HDIR_CREATE;
        count = 1;
        EXPECT_EQ(DosFindFirst(spec, &h, 0, buf, sizeof(buf), &count, FIL_STANDARD), ULONG(ERROR_PATH_NOT_FOUND))
            << spec;
    }
}
