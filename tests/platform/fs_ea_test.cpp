// Extended attributes: names in any case, order, absent names, lists that
// are refused whole, a 65535-byte value and a full list read by another
// process, kept by a move and gone with the file, lists given with a new
// file or directory, drives without them, host copies, and searches and
// enumerations that report them.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "fs_support.h"
#include "os2test.h"

using namespace fstest;
using namespace os2test;

namespace {

ULONG listSizeOf(const char *path)
{
    FILESTATUS4L st{};
    EXPECT_EQ(DosQueryPathInfo(path, FIL_QUERYEASIZEL, &st, sizeof(st)), NO_ERROR);
    return st.cbList;
}

// The files of the overflow folder.
int overflowFiles()
{
    const char *folder = getenv("OS2_EA_STORE");
    DIR *d = folder ? opendir(folder) : nullptr;
    if (!d)
        return 0;
    int n = 0;
    while (struct dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + seed) & 0xFF);
    return s;
}

ULONG byteSum(const std::string &s)
{
    ULONG sum = 0;
    for (unsigned char c : s)
        sum += c;
    return sum;
}

std::string hex8(ULONG v)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%08lx", v);
    return buf;
}

}  // namespace

TEST(FsEas, NamesInAnyCaseKeepTheirOrder)
{
    makeFile("f.txt", "x");
    ASSERT_EQ(setEas("f.txt", {{"zeta", "last"}, {"Alpha", "first", FEA_NEEDEA}, {".TYPE", "text"}}), NO_ERROR);
    EXPECT_EQ(enumNames("f.txt"), (std::vector<std::string>{"ZETA", "ALPHA", ".TYPE"})) << "upper case, in order";
    EXPECT_EQ(listSizeOf("f.txt"), 4u + (5 + 4 + 4) + (5 + 5 + 5) + (5 + 5 + 4));

    std::vector<Ea> got;
    ASSERT_EQ(queryEas("f.txt", {"alpha", "missing", "ZeTa"}, &got), NO_ERROR);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "ALPHA");
    EXPECT_EQ(got[0].value, "first");
    EXPECT_EQ(got[0].fEA, FEA_NEEDEA);
    EXPECT_EQ(got[1].name, "MISSING");
    EXPECT_EQ(got[1].value, "") << "absent names come back without a value";
    EXPECT_EQ(got[2].value, "last");
    ASSERT_EQ(queryEas("F.TXT", {"zeta"}, &got), NO_ERROR) << "the file in another spelling";
    EXPECT_EQ(got[0].value, "last");
    EXPECT_EQ(queryEas("gone.txt", {"zeta"}, &got), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(queryEas("gone\\f.txt", {"zeta"}, &got), ULONG(ERROR_PATH_NOT_FOUND));

    // A new value keeps the place; a removal closes the gap; a new name goes last.
    ASSERT_EQ(setEas("f.txt", {{"ALPHA", "changed"}, {"zeta", ""}, {"omega", "new"}}), NO_ERROR);
    EXPECT_EQ(enumNames("f.txt"), (std::vector<std::string>{"ALPHA", ".TYPE", "OMEGA"}));
    ASSERT_EQ(queryEas("f.txt", {"Alpha"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, "changed");
    EXPECT_EQ(got[0].fEA, 0) << "the flag is the new record's";

    // Too small a buffer for the answer.
    EXPECT_EQ(queryEas("f.txt", {"alpha", "omega"}, &got, 20), ULONG(ERROR_BUFFER_OVERFLOW));

    // By handle; the enumeration from an entry on, and by count.
    HFILE h;
    ASSERT_EQ(openPath("f.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    alignas(4) char buf[256];
    ULONG count = 1;
    ASSERT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_FHANDLE, &h, 2, buf, sizeof(buf), &count, ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    ASSERT_EQ(count, 1u);
    const auto *d = reinterpret_cast<const DENA2 *>(buf);
    EXPECT_EQ(std::string(d->szName, d->cbName), ".TYPE");
    EXPECT_EQ(d->cbValue, 4);
    count = 0xFFFFFFFF;
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_FHANDLE, &h, 4, buf, sizeof(buf), &count, ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    EXPECT_EQ(count, 0u) << "past the end";
    count = 0xFFFFFFFF;
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_FHANDLE, &h, 1, buf, 10, &count, ENUMEA_LEVEL_NO_VALUE),
              ULONG(ERROR_BUFFER_OVERFLOW));
    FILESTATUS4 s4;
    ASSERT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZE, &s4, sizeof(s4)), NO_ERROR);
    EXPECT_EQ(s4.cbList, listSizeOf("f.txt"));
    DosClose(h);
    alignas(4) char fea[64] = {64};
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea), 0};
    Bytes gea = geaList({"ALPHA"});
    op.fpGEA2List = reinterpret_cast<PGEA2LIST>(gea.data());
    EXPECT_EQ(DosQueryFileInfo(h, FIL_QUERYEASFROMLIST, &op, sizeof(op)), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZE, &s4, sizeof(s4)), ULONG(ERROR_INVALID_HANDLE));
}

TEST(FsEas, BadListsAreRefusedWhole)
{
    makeFile("g.txt");
    ASSERT_EQ(setEas("g.txt", {{"KEEP", "1"}}), NO_ERROR);
    struct Case {
        std::vector<Ea> eas;
        APIRET rc;
        ULONG oError;
    } cases[] = {
        {{{"GOOD", "1"}, {"BAD\x01NAME", "2"}}, ERROR_INVALID_EA_NAME, 20},
        {{{"", "x"}}, ERROR_INVALID_EA_NAME, 4},
    };
    for (const Case &c : cases) {
        ULONG oError = 0;
        Bytes list = feaList(c.eas);
        Bytes copy = list;
        EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(list.data()), 0};
        EXPECT_EQ(DosSetPathInfo("g.txt", FIL_QUERYEASIZE, &op, sizeof(op), 0), c.rc);
        oError = op.oError;
        EXPECT_EQ(oError, c.oError);
        EXPECT_EQ(list, copy) << "the caller's list unaltered";
    }
    // A record that runs past the list.
    Bytes cut = feaList({{"GOOD", "1"}, {"LONGER", "value"}});
    uint32_t short_ = uint32_t(cut.size() - 3);
    memcpy(cut.data(), &short_, 4);
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(cut.data()), 0};
    EXPECT_EQ(DosSetPathInfo("g.txt", FIL_QUERYEASIZE, &op, sizeof(op), 0), ULONG(ERROR_EA_LIST_INCONSISTENT));
    EXPECT_EQ(enumNames("g.txt"), (std::vector<std::string>{"KEEP"})) << "nothing of a refused list is set";
    // More than a file may hold.
    std::string big(65000, 'v');
    EXPECT_EQ(setEas("g.txt", {{"ONE", big}, {"TWO", big}}), ULONG(ERROR_EA_LIST_TOO_LONG));
    EXPECT_EQ(enumNames("g.txt"), (std::vector<std::string>{"KEEP"}));
}

// A value of 65535 bytes and a list of 64 KiB leave the host's room for
// attributes; another process reads them, a move keeps them, and deleting
// the file leaves no overflow file behind.
TEST(FsEas, FullListsAcrossProcessesMovesAndDeletes)
{
    makeFile("big.dat", "x");
    std::string huge = pattern(65535, 3);
    ASSERT_EQ(setEas("big.dat", {{"HUGE", huge}}), NO_ERROR);
    EXPECT_EQ(listSizeOf("big.dat"), 4u + 5 + 4 + 65535);
    EXPECT_EQ(overflowFiles(), 1);
    ChildRun r = runChild("fs_agent", "ea," + cwd() + "/big.dat,huge");
    EXPECT_EQ(field(r.out, "ea"), "00000000") << r.out << r.err;
    EXPECT_EQ(field(r.out, "cbValue"), hex8(65535));
    EXPECT_EQ(field(r.out, "sum"), hex8(byteSum(huge)));

    // Sixteen values of 4000 bytes: 64 KiB in all.
    makeFile("full.dat", "x");
    std::vector<Ea> many;
    for (int i = 0; i < 16; ++i)
        many.push_back({"PART" + std::to_string(i + 10), pattern(4000, unsigned(i))});
    ASSERT_EQ(setEas("full.dat", many), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 2);
    ASSERT_EQ(DosMove("full.dat", "moved.dat"), NO_ERROR);
    r = runChild("fs_agent", "ea," + cwd() + "/moved.dat,part25");
    EXPECT_EQ(field(r.out, "cbValue"), hex8(4000)) << r.out;
    EXPECT_EQ(field(r.out, "sum"), hex8(byteSum(pattern(4000, 15))));
    std::vector<Ea> got;
    ASSERT_EQ(queryEas("moved.dat", {"PART10"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, pattern(4000, 0));

    // Shrinking a list brings it back into the file; deleting drops it.
    ASSERT_EQ(setEas("big.dat", {{"HUGE", ""}, {"SMALL", "s"}}), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 1);
    EXPECT_EQ(DosDelete("moved.dat"), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 0) << "no overflow file left";
    ASSERT_EQ(queryEas("big.dat", {"small"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, "s");
}

TEST(FsEas, ListsGivenWithNewFilesAndDirectories)
{
    Bytes fea = feaList({{"ORIGIN", "created"}});
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea.data()), 0};
    HFILE h;
    ULONG action = 0;
    ASSERT_EQ(DosOpen("new.txt", &h, &action, 0, FILE_NORMAL, kCreate, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                      &op),
              NO_ERROR);
    EXPECT_EQ(action, ULONG(FILE_CREATED));
    ULONG state;
    ASSERT_EQ(DosQueryFHState(h, &state), NO_ERROR);
    EXPECT_EQ(state & 7, ULONG(OPEN_ACCESS_READONLY)) << "the access asked for";
    DosClose(h);
    EXPECT_EQ(enumNames("new.txt"), (std::vector<std::string>{"ORIGIN"}));

    // Replacing drops the old list and sets the new one.
    ASSERT_EQ(setEas("new.txt", {{"EXTRA", "1"}}), NO_ERROR);
    Bytes other = feaList({{"SECOND", "replaced"}});
    op = {nullptr, reinterpret_cast<PFEA2LIST>(other.data()), 0};
    ASSERT_EQ(DosOpen("new.txt", &h, &action, 0, FILE_NORMAL, kCreate, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE,
                      &op),
              NO_ERROR);
    EXPECT_EQ(action, ULONG(FILE_TRUNCATED));
    DosClose(h);
    EXPECT_EQ(enumNames("new.txt"), (std::vector<std::string>{"SECOND"}));
    // So does one of a list in an overflow file, which goes, with the old bits.
    ASSERT_EQ(setEas("new.txt", {{"BIG", pattern(8000, 1)}}), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 1);
    FILESTATUS3 fs{};
    ASSERT_EQ(DosQueryPathInfo("new.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    fs.attrFile = FILE_HIDDEN;
    ASSERT_EQ(DosSetPathInfo("new.txt", FIL_STANDARD, &fs, sizeof(fs), 0), NO_ERROR);
    ASSERT_EQ(DosOpen("new.txt", &h, &action, 0, FILE_NORMAL, kCreate, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE,
                      &op),
              NO_ERROR);
    EXPECT_EQ(action, ULONG(FILE_TRUNCATED));
    DosClose(h);
    EXPECT_EQ(enumNames("new.txt"), (std::vector<std::string>{"SECOND"}));
    EXPECT_EQ(overflowFiles(), 0);
    ASSERT_EQ(DosQueryPathInfo("new.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    EXPECT_EQ(fs.attrFile, ULONG(FILE_ARCHIVED));
    // A replacement without a list leaves none.
    makeFile("new.txt", "again");
    EXPECT_EQ(listSizeOf("new.txt"), 4u);

    // A bad list creates nothing.
    Bytes bad = feaList({{"OK", "1"}, {"B\x02" "D", "2"}});
    op = {nullptr, reinterpret_cast<PFEA2LIST>(bad.data()), 0};
    EXPECT_EQ(DosOpen("never.txt", &h, &action, 0, FILE_NORMAL, kCreate, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE,
                      &op),
              ULONG(ERROR_INVALID_EA_NAME));
    struct stat st;
    EXPECT_NE(stat("never.txt", &st), 0);
    EXPECT_EQ(DosCreateDir("neverdir", &op), ULONG(ERROR_INVALID_EA_NAME));
    EXPECT_NE(stat("neverdir", &st), 0);

    op = {nullptr, reinterpret_cast<PFEA2LIST>(fea.data()), 0};
    ASSERT_EQ(DosCreateDir("withlist", &op), NO_ERROR);
    EXPECT_EQ(enumNames("withlist"), (std::vector<std::string>{"ORIGIN"}));
    ASSERT_EQ(setEas("withlist", {{"MORE", pattern(9000, 1)}}), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 1);
    EXPECT_EQ(DosDeleteDir("withlist"), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 0) << "a directory's list goes with it";
}

TEST(FsEas, DrivesWithoutThemAnswerEmptyAndRefuseSets)
{
    mkdir("ram", 0755);
    ASSERT_EQ(os2SetDrive(8, (cwd() + "/ram").c_str(), "RAMFS"), NO_ERROR);
    makeFile("H:\\plain.txt", "x");
    std::vector<Ea> got;
    ASSERT_EQ(queryEas("H:\\plain.txt", {"ANY"}, &got), NO_ERROR);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, "");
    EXPECT_EQ(listSizeOf("H:\\plain.txt"), 4u);
    EXPECT_EQ(setEas("H:\\plain.txt", {{"ANY", "1"}}), ULONG(ERROR_EAS_NOT_SUPPORTED));
    Bytes fea = feaList({{"ANY", "1"}});
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea.data()), 0};
    HFILE h;
    EXPECT_EQ(openPath("H:\\listed.txt", kCreate, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, &h, 0, &op),
              ULONG(ERROR_EAS_NOT_SUPPORTED));
    EXPECT_EQ(DosCreateDir("H:\\dir", &op), ULONG(ERROR_EAS_NOT_SUPPORTED));
    alignas(4) char buf[64];
    ULONG count = 0xFFFFFFFF;
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, "H:\\plain.txt", 1, buf, sizeof(buf), &count,
                               ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    EXPECT_EQ(count, 0u);
    // The drive's settings decide, not its name alone.
    ASSERT_EQ(os2SetDriveOptions(8, "eas"), NO_ERROR);
    EXPECT_EQ(setEas("H:\\plain.txt", {{"ANY", "1"}}), NO_ERROR);
}

// A host copy of a file with an overflowing list reads the same list, and
// its changes are its own.
TEST(FsEas, HostCopiesReadAsCopiesAndWriteApart)
{
    makeFile("orig.dat", "x");
    ASSERT_EQ(setEas("orig.dat", {{"BIG", pattern(8000, 5)}, {"TAG", "orig"}}), NO_ERROR);
    makeFile("copy.dat", "x");
    for (const char *name : {"user.os2.info", "user.os2.eas"}) {
        char buf[128];
        ssize_t n = getxattr("orig.dat", name, buf, sizeof(buf));
        if (n >= 0)
            ASSERT_EQ(setxattr("copy.dat", name, buf, size_t(n), 0), 0);
    }
    std::vector<Ea> got;
    ASSERT_EQ(queryEas("copy.dat", {"TAG", "BIG"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, "orig");
    EXPECT_EQ(got[1].value, pattern(8000, 5));
    ASSERT_EQ(setEas("copy.dat", {{"TAG", "copy"}}), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 2) << "the copy wrote a list of its own";
    ASSERT_EQ(queryEas("orig.dat", {"TAG"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, "orig");
    EXPECT_EQ(DosDelete("copy.dat"), NO_ERROR);
    ASSERT_EQ(queryEas("orig.dat", {"BIG"}, &got), NO_ERROR);
    EXPECT_EQ(got[0].value, pattern(8000, 5)) << "the owner's list outlives the copy";
    EXPECT_EQ(DosDelete("orig.dat"), NO_ERROR);
    EXPECT_EQ(overflowFiles(), 0);
}

// Files left unchanged for a while are read as often as before by every
// query; a change by another process, by this one, or to the data shows at
// once in the queries by path, by handle and by search.
TEST(FsEas, SettledFilesShowEveryLaterChange)
{
    makeFile("tagged.txt", "x");
    ASSERT_EQ(setEas("tagged.txt", {{"TAG", "old"}}), NO_ERROR);
    makeFile("bare.txt", "x");
    // Until the host's change times of both lie far enough back to be
    // kept: a fifth of a second where they have fractions, else three.
    auto nsOf = [](const struct timespec &ts) { return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; };
    for (;;) {
        struct stat a, b;
        ASSERT_EQ(stat("tagged.txt", &a), 0);
        ASSERT_EQ(stat("bare.txt", &b), 0);
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        bool fine = a.st_ctim.tv_nsec && b.st_ctim.tv_nsec;
        int64_t latest = std::max(nsOf(a.st_ctim), nsOf(b.st_ctim));
        if (nsOf(now) - latest > (fine ? 200000000 : int64_t(3000000000)))
            break;
        usleep(20000);
    }
    auto tagOf = [](const char *path) {
        std::vector<Ea> got;
        EXPECT_EQ(queryEas(path, {"TAG", "NEW00"}, &got), NO_ERROR);
        return got.size() == 2 ? got[0].value + "/" + got[1].value : std::string("?");
    };
    auto searchedSize = [](const char *path) {
        FILEFINDBUF4L fb{};
        HDIR h = HDIR_CREATE;
        ULONG count = 1;
        EXPECT_EQ(DosFindFirst(path, &h, FILE_NORMAL | FILE_HIDDEN, &fb, sizeof(fb), &count, FIL_QUERYEASIZEL),
                  NO_ERROR);
        DosFindClose(h);
        return fb.cbList;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(tagOf("tagged.txt"), "old/");
        EXPECT_EQ(listSizeOf("bare.txt"), 4u);
        EXPECT_EQ(searchedSize("bare.txt"), 4u);
    }
    HFILE h;
    ASSERT_EQ(openPath("tagged.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    FILESTATUS4L st{};
    // The same names by handle before the change as after it: the answer
    // made now is not the one given then.
    ASSERT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZEL, &st, sizeof(st)), NO_ERROR);
    std::vector<Ea> byHandle;
    ASSERT_EQ(queryEas(nullptr, {"TAG", "NEW00"}, &byHandle, 70000, h), NO_ERROR);
    ASSERT_EQ(byHandle.size(), 2u);
    EXPECT_EQ(byHandle[0].value + "/" + byHandle[1].value, "old/");
    ASSERT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZEL, &st, sizeof(st)), NO_ERROR);

    ChildRun r = runChild("fs_agent", "addeas," + cwd() + "/tagged.txt,NEW,1 addeas," + cwd() + "/bare.txt,NEW,1");
    ASSERT_EQ(field(r.out, "failed"), "00000000") << r.out << r.err;
    ASSERT_EQ(queryEas(nullptr, {"TAG", "NEW00"}, &byHandle, 70000, h), NO_ERROR);
    ASSERT_EQ(byHandle.size(), 2u);
    EXPECT_EQ(byHandle[1].value, "v") << "the attributes by handle after its status";
    EXPECT_EQ(tagOf("tagged.txt"), "old/v");
    EXPECT_EQ(listSizeOf("bare.txt"), 4u + 5 + 5 + 1);
    EXPECT_EQ(searchedSize("bare.txt"), 4u + 5 + 5 + 1);
    FILESTATUS4L after{};
    ASSERT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZEL, &after, sizeof(after)), NO_ERROR);
    EXPECT_EQ(after.cbList, st.cbList + 5 + 5 + 1) << "by handle";
    DosClose(h);

    ASSERT_EQ(setEas("tagged.txt", {{"TAG", "new"}}), NO_ERROR);
    EXPECT_EQ(tagOf("tagged.txt"), "new/v");
    FILESTATUS3 fs{};
    ASSERT_EQ(DosQueryPathInfo("bare.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    fs.attrFile = FILE_HIDDEN;
    ASSERT_EQ(DosSetPathInfo("bare.txt", FIL_STANDARD, &fs, sizeof(fs), 0), NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo("bare.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    EXPECT_EQ(fs.attrFile, ULONG(FILE_HIDDEN));
}

// A level-3 search: its records follow the EAOP2 at the buffer's start,
// each with its list between the fixed part and the name.
TEST(FsEas, SearchesTellTheAttributesAsked)
{
    mkdir("eadir", 0755);
    makeFile("eadir\\one.txt", "1");
    makeFile("eadir\\two.txt", "22");
    ASSERT_EQ(setEas("eadir\\one.txt", {{"MODE", "rw"}}), NO_ERROR);
    Bytes gea = geaList({"MODE", "NONE"});
    alignas(4) uint8_t buf[1024];
    auto *op = reinterpret_cast<EAOP2 *>(buf);
    op->fpGEA2List = reinterpret_cast<PGEA2LIST>(gea.data());
    op->fpFEA2List = nullptr;
    op->oError = 0;
    HDIR h = HDIR_CREATE;
    ULONG count = 10;
    ASSERT_EQ(DosFindFirst("eadir\\*.txt", &h, 0, buf, sizeof(buf), &count, FIL_QUERYEASFROMLIST), NO_ERROR);
    ASSERT_EQ(count, 2u);
    std::map<std::string, std::vector<Ea>> seen;
    const uint8_t *r = buf + FIND_EAOP2_FIRST_ENTRY;
    for (ULONG i = 0; i < count; ++i) {
        const uint8_t *fea = r + FIND_LEVEL3_FEA2LIST;
        ULONG cbList;
        memcpy(&cbList, fea, 4);
        std::string name(reinterpret_cast<const char *>(fea + cbList + 1), fea[cbList]);
        seen[name] = parseFea(fea);
        ULONG next;
        memcpy(&next, r, 4);
        r += next;
    }
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen["one.txt"].size(), 2u);
    EXPECT_EQ(seen["one.txt"][0].value, "rw");
    EXPECT_EQ(seen["one.txt"][1].value, "");
    EXPECT_EQ(seen["two.txt"][0].value, "");
    DosFindClose(h);
}

// Changes of one list from two processes at once are serialised: none is
// lost.
TEST(FsEas, ConcurrentChangesOfOneListAllLand)
{
    makeFile("busy.dat", "b");
    std::string path = cwd() + "/busy.dat";
    constexpr int kEach = 80;
    std::string args = std::string("fs_agent") + '\0' + "addeas," + path + ",C," + std::to_string(kEach) + '\0' +
                       '\0';
    std::string exe = "C:" + program("fs_agent");
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc, exe.c_str()), NO_ERROR);
    std::string said = cap.readUntil("go\n");
    // This process adds its own names while the child adds its.
    int failed = 0;
    for (int i = 0; i < kEach; ++i) {
        char name[8];
        snprintf(name, sizeof(name), "P%02d", i);
        failed += setEas("busy.dat", {{name, "v"}}) != NO_ERROR;
    }
    EXPECT_EQ(failed, 0);
    RESULTCODES end{};
    PID ended;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &end, &ended, rc.codeTerminate), NO_ERROR);
    EXPECT_EQ(end.codeResult, 0u);
    said = cap.readUntil("end\n");
    EXPECT_NE(said.find("failed=00000000"), std::string::npos) << said;
    std::vector<std::string> names = enumNames("busy.dat");
    EXPECT_EQ(names.size(), size_t(2 * kEach));
    EXPECT_EQ(listSizeOf("busy.dat"), 4u + 2 * kEach * (5 + 3 + 1));
}
