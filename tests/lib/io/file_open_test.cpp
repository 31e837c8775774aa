// Opening files, the status of paths, access, truncate and the status of
// drives, in this process and against a second one that holds a file.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "corvx0_files.h"
#include "file_support.h"

extern "C" ssize_t __read(int, void *, size_t);

namespace {

using namespace libc;
using filetest::fileBytes;
using filetest::HeldFile;

// Replacing an existing file as well gives each test fresh contents, whatever an earlier one left
// under the name.
constexpr ULONG kCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;

// Goes through the Dos calls, so the files do not depend on the opens under test, and passes no
// attribute list, so MODE and the like exist only once setEa() adds them. A failed ASSERT here
// ends just this helper; the calling test runs on.
void hostFile(const char *name, const std::string &bytes, ULONG fAttr = FILE_NORMAL)
{
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    ASSERT_EQ(DosOpen(name, &h, &ulAction, 0, fAttr, kCreate, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR);
    ASSERT_EQ(DosWrite(h, bytes.data(), bytes.size(), &cb), NO_ERROR);
    DosClose(h);
}


void setReadOnly(const char *name)
{
    // The record is read first and written back whole, so the dates stay as they were and only the
    // attribute bit is added.
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo(name, FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    fs.attrFile |= FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo(name, FIL_STANDARD, &fs, sizeof(fs), 0), NO_ERROR);
}

// The 4- or 8-byte value of one extended attribute, -1 when it is absent.
long long eaValue(const char *name, const char *ea)
{
    // A GEA2 list with one entry, laid out by hand because the name is of variable length. The
    // zero offset marks the entry as the last, and the name may have up to 15 characters.
    struct {
        ULONG cbList;
        ULONG off;
        BYTE cbName;
        char szName[16];
    } gea = {};
    gea.cbName = BYTE(strlen(ea));
    strcpy(gea.szName, ea);
    // List length, offset, name length, name and NUL: for "MODE" that is 4 + 4 + 1 + 4 + 1 = 14.
    gea.cbList = ULONG(4 + 4 + 1 + gea.cbName + 1);
    alignas(4) char achFea[256] = {};
    // On entry the length field tells the system how much room the result has.
    reinterpret_cast<FEA2LIST *>(achFea)->cbList = sizeof(achFea);
    EAOP2 op = {reinterpret_cast<PGEA2LIST>(&gea), reinterpret_cast<PFEA2LIST>(achFea), 0};
    EXPECT_EQ(DosQueryPathInfo(name, FIL_QUERYEASFROMLIST, &op, sizeof(op)), NO_ERROR);
    const FEA2 *pFea = &reinterpret_cast<FEA2LIST *>(achFea)->list[0];
    // A value starts with two bytes of type and two of length, so one of 4 bytes has cbValue 8. An
    // absent attribute comes back with an empty value and gives -1.
    if (pFea->cbValue < 8)
        return -1;
    const char *pbValue = pFea->szName + pFea->cbName + 1;
    USHORT cbData;
    memcpy(&cbData, pbValue + 2, 2);
    // Starting from zero widens a 4-byte value without a sign: 0xFFFFFFFF becomes 4294967295 and
    // is not mistaken for the -1 of an absent attribute.
    long long ll = 0;
    memcpy(&ll, pbValue + 4, cbData);
    return ll;
}

// Sets one extended attribute of the given type and value.
void setEa(const char *name, const char *ea, USHORT usType, const void *pv, USHORT cb)
{
    alignas(4) char ach[512] = {};
    FEA2LIST *pList = reinterpret_cast<FEA2LIST *>(ach);
    FEA2 *pFea = &pList->list[0];
    pFea->cbName = BYTE(strlen(ea));
    // The type and length words in front of the data count as part of the value.
    pFea->cbValue = USHORT(4 + cb);
    strcpy(pFea->szName, ea);
    char *pbValue = pFea->szName + pFea->cbName + 1;
    memcpy(pbValue, &usType, 2);
    memcpy(pbValue + 2, &cb, 2);
    memcpy(pbValue + 4, pv, cb);
    // The length is known only once the value's place is. For "MODE" with 4 bytes it is 4 + 8 + 5
    // + 8 = 25: the length field, the entry's header, the name with its NUL, and the value.
    pList->cbList = ULONG(pbValue + 4 + cb - ach);
    EAOP2 op = {nullptr, pList, 0};
    // In a set call this level means writing the attributes of the list, in spite of its name.
    ASSERT_EQ(DosSetPathInfo(name, FIL_QUERYEASIZE, &op, sizeof(op), 0), NO_ERROR) << name << " " << ea;
}

void setEa32(const char *name, const char *ea, unsigned u)
{
    setEa(name, ea, EAT_BINARY, &u, 4);
}


TEST(Open, FlagsAgainstExistingAndMissingFiles)
{
    struct Case {
        unsigned flags;
        bool exists;
        int err;             // 0: a descriptor
        size_t cbAfter;      // the file's size after the open
    } cases[] = {
        {kO_RDONLY, true, 0, 3},
        {kO_RDONLY, false, kENOENT, 0},
        {kO_RDWR, true, 0, 3},
        {kO_WRONLY | kO_CREAT, false, 0, 0},
        {kO_WRONLY | kO_CREAT, true, 0, 3},
        {kO_WRONLY | kO_CREAT | kO_EXCL, true, kEEXIST, 3},
        {kO_WRONLY | kO_CREAT | kO_EXCL, false, 0, 0},
        {kO_WRONLY | kO_CREAT | kO_TRUNC, true, 0, 0},
        {kO_WRONLY | kO_TRUNC, true, 0, 0},
        {kO_WRONLY | kO_TRUNC, false, kENOENT, 0},
        {kO_RDONLY | kO_EXCL, true, 0, 3},
        {kO_RDONLY | kO_EXCL, false, kENOENT, 0},
        {3, true, kEINVAL, 3},
        {3 | kO_CREAT, false, kEINVAL, 0},
    };
    // Each case has a file name of its own, so a file meant to be missing was not created by an
    // earlier case.
    int i = 0;
    for (const Case &c : cases) {
        std::string name = "open" + std::to_string(i++) + ".txt";
        if (c.exists)
            hostFile(name.c_str(), "abc");
        // An arbitrary value that a successful open must leave alone.
        err() = 1234;
        int fh = libc_open(name.c_str(), int(c.flags), 0644);
        if (c.err) {
            EXPECT_EQ(fh, -1) << name;
            EXPECT_EQ(err(), c.err) << name;
        } else {
            EXPECT_GE(fh, 0) << name << " errno " << err();
            EXPECT_EQ(err(), 1234) << "errno stays on success";
            EXPECT_EQ(__libc_FH(fh)->fFlags & kTYPEMASK, kF_FILE);
            // Only the access mode and the text flag come back; kO_CREAT, kO_EXCL and kO_TRUNC act
            // on the open itself and are not kept.
            EXPECT_EQ(unsigned(libc_fcntl(fh, kF_GETFL)), (c.flags & 3) | kO_TEXT) << name;
            libc_close(fh);
        }
        // A file that was missing and whose open failed does not exist, so there is no size to
        // compare.
        if (c.exists || !c.err)
            EXPECT_EQ(fileBytes(name.c_str()).size(), c.cbAfter) << name;
    }
    // kO_CREAT makes the file but not the folder above it.
    EXPECT_EQ(libc_open("nosuchdir/file", int(kO_RDWR | kO_CREAT), 0644), -1);
    EXPECT_EQ(err(), kENOENT);
}

TEST(Open, ANewFileCarriesItsUnixAttributes)
{
    unsigned uMask = __libc_gfsUMask;
    __libc_gfsUMask = 022;
    int fh = libc_open("new.txt", int(kO_RDWR | kO_CREAT | kO_EXCL | kO_BINARY), 0777);
    // Restored before the ASSERT, which would otherwise leave the changed mask to later tests when
    // it fails.
    __libc_gfsUMask = uMask;
    ASSERT_GE(fh, 0) << err();
    EXPECT_EQ(unsigned(libc_fcntl(fh, kF_GETFL)), kO_RDWR | kO_BINARY);
    // 0777 without the mask's 022 is 0755, and 0100000 marks a regular file.
    EXPECT_EQ(eaValue("new.txt", "MODE"), 0100755);
    EXPECT_EQ(eaValue("new.txt", "UID"), 0);
    EXPECT_EQ(eaValue("new.txt", "GID"), 0);
    long long ino = eaValue("new.txt", "INO");
    EXPECT_NE(ino, -1);
    LibcStat st;
    ASSERT_EQ(libc_fstat(fh, &st), 0);
    EXPECT_EQ(st.st_ino, static_cast<unsigned long long>(ino));
    // The drive letter is the low byte: on C: the number is 0x5643.
    EXPECT_EQ(st.st_dev, unsigned('V' << 8 | 'C'));
    char szPath[260];
    ASSERT_EQ(__libc_Back_ioFHToPath(fh, szPath, sizeof(szPath)), 0);
    EXPECT_NE(strstr(szPath, "new.txt"), nullptr) << szPath;
    // The file was opened by a relative name, but the descriptor keeps the path with its drive.
    EXPECT_EQ(szPath[1], ':');
    libc_close(fh);

    // Without the owner's write bit the file is read-only to others.
    fh = libc_creat("ro_new.txt", 0444);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(libc_write(fh, "w", 1), 1) << "the creating handle may write";
    libc_close(fh);
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo("ro_new.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    EXPECT_EQ(fs.attrFile & FILE_READONLY, ULONG(FILE_READONLY));
    // The mode given at creation limits later opens, not the descriptor that made the file.
    EXPECT_EQ(libc_open("ro_new.txt", int(kO_WRONLY)), -1);
    EXPECT_EQ(err(), kEACCES);
}

TEST(Open, TruncationKeepsTheModeAndTheTypeDecides)
{
    unsigned uMask = __libc_gfsUMask;
    __libc_gfsUMask = 022;
    int fh = libc_open("keep.txt", int(kO_WRONLY | kO_CREAT), 0640);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(libc_write(fh, "abc", 3), 3);
    libc_close(fh);
    // No mode is passed, so the 0640 found afterwards can only come from the first open; the mask
    // of 022 takes nothing from it.
    fh = libc_open("keep.txt", int(kO_WRONLY | kO_TRUNC));
    __libc_gfsUMask = uMask;
    ASSERT_GE(fh, 0) << err();
    libc_close(fh);
    EXPECT_EQ(fileBytes("keep.txt"), "");
    EXPECT_EQ(eaValue("keep.txt", "MODE"), 0100640);
    LibcStat st;
    ASSERT_EQ(libc_stat("keep.txt", &st), 0);
    EXPECT_EQ(st.st_mode, 0100640u);

    // What the type bits of a MODE make of an open.
    struct Case {
        const char *name;
        unsigned mode;
        unsigned rdev;
        int err;
    } cases[] = {
        {"fifo", 010644, 0, kEOPNOTSUPP},  {"sock", 0140644, 0, kEOPNOTSUPP}, {"wht", 0160000, 0, kENOENT},
        {"chr0", 020666, 0, 0},            {"chr5", 020666, 5, kEOPNOTSUPP},   {"blk5", 060666, 5, kEOPNOTSUPP},
        {"reg", 0100600, 0, 0},
    };
    for (const Case &c : cases) {
        hostFile(c.name, "x");
        setEa32(c.name, "MODE", c.mode);
        // chr0 gets no RDEV at all and opens like a plain file, while the same type with RDEV 5 is
        // refused.
        if (c.rdev)
            setEa32(c.name, "RDEV", c.rdev);
        fh = libc_open(c.name, int(kO_RDONLY));
        if (c.err) {
            EXPECT_EQ(fh, -1) << c.name;
            EXPECT_EQ(err(), c.err) << c.name;
        } else {
            EXPECT_GE(fh, 0) << c.name;
            libc_close(fh);
        }
    }

    // A symbolic link: followed, or refused with O_NOFOLLOW.
    hostFile("target.txt", "target");
    // The link is an empty file; its SYMLINK attribute holds the target's name, 10 characters
    // without a NUL.
    hostFile("link", "");
    setEa("link", "SYMLINK", EAT_ASCII, "target.txt", 10);
    // The link and its target get different owners, so each status below shows whose attributes
    // were read.
    setEa32("link", "UID", 7);
    setEa32("target.txt", "MODE", 0100640);
    setEa32("target.txt", "UID", 9);
    ASSERT_EQ(libc_lstat("link", &st), 0);
    EXPECT_EQ(st.st_mode & 0170000, 0120000u);
    EXPECT_EQ(st.st_uid, 7u);
    ASSERT_EQ(libc_stat("link", &st), 0);
    // Six is the length of the target's contents; the link file itself is empty.
    EXPECT_EQ(st.st_size, 6);
    EXPECT_EQ(st.st_mode, 0100640u) << "the target's attributes, not the link's";
    EXPECT_EQ(st.st_uid, 9u);
    ASSERT_EQ(libc_stat("target.txt", &st), 0);
    EXPECT_EQ(st.st_mode, 0100640u);
    EXPECT_EQ(st.st_uid, 9u);
    fh = libc_open("link", int(kO_RDONLY));
    ASSERT_GE(fh, 0);
    char buf[8];
    EXPECT_EQ(libc_read(fh, buf, sizeof(buf)), 6);
    libc_close(fh);
    // The refusal is EMLINK here, where POSIX names ELOOP.
    EXPECT_EQ(libc_open("link", int(kO_RDONLY | kO_NOFOLLOW)), -1);
    EXPECT_EQ(err(), kEMLINK);
}

TEST(Open, ADriveThatRefusesExtendedAttributesStillCreates)
{
    // Drives count from 1 for A:, so R: is 18 here, but the override array counts from 0 and has
    // R: at 17.
    ASSERT_EQ(os2SetDrive(18, getcwd(nullptr, 0), "RAMFS"), NO_ERROR);   // R:, without extended attributes
    g_achUnixEAsOverrides['R' - 'A'] = 1;   // but asked to keep Unix attributes
    int fh = libc_open("R:/noeas.txt", int(kO_RDWR | kO_CREAT), 0644);
    // Reset before the ASSERT can leave the test, so the override does not reach later ones.
    g_achUnixEAsOverrides['R' - 'A'] = 0;
    ASSERT_GE(fh, 0) << err();
    libc_close(fh);
    // The open succeeded although MODE could not be stored; -1 is the helper's answer for an
    // absent attribute.
    EXPECT_EQ(eaValue("R:/noeas.txt", "MODE"), -1);

    // The drive fills growth with a pattern; ftruncate still gives zeros.
    fh = libc_open("R:/grow.txt", int(kO_RDWR | kO_CREAT | kO_BINARY), 0644);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(libc_write(fh, "ab", 2), 2);
    // The file grows from 2 to 5000 bytes, so 4998 bytes must read as zeros and not as the drive's
    // pattern.
    ASSERT_EQ(libc_ftruncate(fh, 5000), 0);
    libc_close(fh);
    EXPECT_EQ(fileBytes("R:/grow.txt"), std::string("ab") + std::string(4998, '\0'));
}

TEST(Open, AnInitialSizePastTwoGigabytesWithoutTheLargeFileCalls)
{
    // The limit tested next holds only without the large-file calls, so the test stops if they are
    // there. The size 0x80000000 is one more than the largest signed 32-bit number, 2147483647.
    ASSERT_FALSE(__libc_gfHaveLFS);
    EXPECT_EQ(libc_open("huge.txt", int(kO_RDWR | kO_CREAT | kO_SIZE), 0644, 0x80000000LL), -1);
    EXPECT_EQ(err(), kEOVERFLOW);
    int fh = libc_open("sized.txt", int(kO_RDWR | kO_CREAT | kO_SIZE), 0644, 1000LL);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(libc_filelength(fh), 1000);
    libc_close(fh);
}

TEST(Open, DevicesAndWhatIsNoFile)
{
    // Either spelling will do; the native name is tried when the first does not open.
    int fh = libc_open("/dev/nul", int(kO_RDWR));
    if (fh < 0)
        fh = libc_open("\\DEV\\NUL", int(kO_RDWR));
    ASSERT_GE(fh, 0) << err();
    EXPECT_EQ(__libc_FH(fh)->fFlags & kTYPEMASK, kF_DEV);
    EXPECT_EQ(libc_write(fh, "x\n", 2), 2);
    libc_close(fh);
    ASSERT_EQ(DosCreateDir("adir", nullptr), NO_ERROR);
    EXPECT_EQ(libc_open("adir", int(kO_WRONLY)), -1);
    EXPECT_EQ(err(), kEISDIR);
    // A folder opened for reading gives a descriptor of its own type, neither kF_FILE nor kF_DEV.
    fh = libc_open("adir", int(kO_RDONLY));
    ASSERT_GE(fh, 0) << "a directory descriptor";
    EXPECT_EQ(__libc_FH(fh)->fFlags & kTYPEMASK, 0x05000000u);
    libc_close(fh);
}

TEST(Open, ShareModesHoldAcrossProcesses)
{
    hostFile("shared.txt", "data");
    // The second process denies writing only, so reading stays possible until release().
    HeldFile holder("sopen-dw", "shared.txt");
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(libc_open("shared.txt", int(kO_WRONLY)), -1);
    EXPECT_EQ(err(), kEACCES);
    int fh = libc_open("shared.txt", int(kO_RDONLY));
    EXPECT_GE(fh, 0);
    libc_close(fh);
    // A share mode works both ways: this open asks to deny access that the holder already has.
    EXPECT_EQ(libc_sopen("shared.txt", int(kO_RDONLY), 0x10), -1) << "denying all against a reader";
    EXPECT_EQ(err(), kEACCES);
    holder.release();
    fh = libc_open("shared.txt", int(kO_WRONLY));
    EXPECT_GE(fh, 0);
    libc_close(fh);
}

TEST(CtrlZ, AppendingToATextFileRemovesIt)
{
    hostFile("z.txt", "abc\x1A");
    int fh = libc_open("z.txt", int(kO_WRONLY | kO_APPEND));
    ASSERT_GE(fh, 0);
    // Finding the last byte takes reading, which the caller did not ask for, so the descriptor
    // must still end up write-only.
    EXPECT_EQ(libc_fcntl(fh, kF_GETFL) & 3, int(kO_WRONLY)) << "reopened write-only";
    EXPECT_EQ(libc_write(fh, "d", 1), 1);
    libc_close(fh);
    // The 0x1A is gone before the write, so "d" follows the "c" directly.
    EXPECT_EQ(fileBytes("z.txt"), "abcd");

    // Binary opens and truncate leave the byte alone.
    hostFile("zb.txt", "abc\x1A");
    fh = libc_open("zb.txt", int(kO_RDWR | kO_APPEND | kO_BINARY));
    ASSERT_GE(fh, 0);
    EXPECT_EQ(libc_write(fh, "d", 1), 1);
    libc_close(fh);
    // The literal is split because a hex escape takes every hex digit after it: "\x1Ad" would be
    // one character.
    EXPECT_EQ(fileBytes("zb.txt"), std::string("abc\x1A" "d"));
    hostFile("zt.txt", "abc\x1A");
    EXPECT_EQ(libc_truncate("zt.txt", 4), 0);
    EXPECT_EQ(fileBytes("zt.txt"), std::string("abc\x1A"));
    // Growing by path from 4 to 6 bytes adds two NULs behind the 0x1A. The expected string needs
    // its length given, since a NUL would end it.
    EXPECT_EQ(libc_truncate("zt.txt", 6), 0);
    EXPECT_EQ(fileBytes("zt.txt"), std::string("abc\x1A\0\0", 6));
    EXPECT_EQ(libc_truncate("nosuch.txt", 6), -1);
    EXPECT_EQ(err(), kENOENT);
}

TEST(CtrlZ, AnotherProcessDenyingReadersLeavesTheByte)
{
    hostFile("zd.txt", "abc\x1A");
    HeldFile holder("denyread", "zd.txt");
    ASSERT_TRUE(holder.held());
    // The last byte cannot be read while the holder denies reading. The open must succeed all the
    // same, and the new byte lands behind the 0x1A.
    int fh = libc_open("zd.txt", int(kO_WRONLY | kO_APPEND));
    ASSERT_GE(fh, 0) << err();
    EXPECT_EQ(libc_write(fh, "d", 1), 1);
    libc_close(fh);
    holder.release();
    EXPECT_EQ(fileBytes("zd.txt"), std::string("abc\x1A" "d"));
}

TEST(Stat, ModesByAttributeAndExtension)
{
    // Without a MODE attribute the mode comes from the name and the read-only attribute. The known
    // extensions add the x bits in any letter case, and read-only takes the w bits away: 0777
    // becomes 0555 and 0666 becomes 0444. "x.exec", "x.ex" and "exe" show that the whole extension
    // must match and needs its dot.
    struct Case {
        const char *name;
        bool readOnly;
        unsigned mode;
    } cases[] = {
        {"x.EXE", false, 0100777}, {"x.Cmd", false, 0100777}, {"x.bTm", false, 0100777},
        {"y.EXE", true, 0100555},  {"y.Cmd", true, 0100555},  {"y.bTm", true, 0100555},
        {"x.com", false, 0100777}, {"x.bat", false, 0100777}, {"x.exec", false, 0100666},
        {"x.ex", false, 0100666},  {"exe", false, 0100666},   {"z.txt", true, 0100444},
    };
    for (const Case &c : cases) {
        hostFile(c.name, "12345");
        if (c.readOnly)
            setReadOnly(c.name);
        LibcStat st;
        ASSERT_EQ(libc_stat(c.name, &st), 0) << c.name;
        EXPECT_EQ(st.st_mode, c.mode) << c.name;
        EXPECT_EQ(st.st_size, 5);
        EXPECT_EQ(st.st_nlink, 1);
        EXPECT_EQ(st.st_blksize, 49152u);
        EXPECT_EQ(st.st_attr & FILE_READONLY, c.readOnly ? unsigned(FILE_READONLY) : 0u);
        EXPECT_EQ(st.st_dev, unsigned('V' << 8 | 'C'));
        EXPECT_NE(st.st_ino, 0u);
    }
    ASSERT_EQ(DosCreateDir("rodir", nullptr), NO_ERROR);
    setReadOnly("rodir");
    LibcStat st;
    ASSERT_EQ(libc_stat("rodir", &st), 0);
    // On a folder the read-only attribute does not take the write bits away.
    EXPECT_EQ(st.st_mode, 040777u);
    EXPECT_EQ(libc_stat("nosuch", &st), -1);
    EXPECT_EQ(err(), kENOENT);
    EXPECT_EQ(libc_lstat("x.EXE", &st), 0);
    EXPECT_EQ(st.st_mode, 0100777u);
}

TEST(Stat, TimesAreUtcAndOfThePathsFile)
{
    hostFile("t.txt", std::string(3000, 't'));
    LibcStat st, stFH;
    ASSERT_EQ(libc_stat("t.txt", &st), 0);
    struct stat hst;
    ASSERT_EQ(::stat("t.txt", &hst), 0);
    // OS/2 file times count in steps of two seconds, so that much difference is allowed; a time
    // taken as local instead of UTC would be off by far more wherever the zone is not UTC.
    EXPECT_LE(std::abs(long(st.st_mtim.tv_sec) - long(hst.st_mtime)), 2);
    EXPECT_EQ(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_NE(st.st_birthtim.tv_sec, 0);
    // Blocks count 512 bytes each, so 3000 bytes need at least 6.
    EXPECT_GE(st.st_blocks * 512, 3000);
    int fh = libc_open("t.txt", int(kO_RDONLY));
    ASSERT_EQ(libc_fstat(fh, &stFH), 0);
    EXPECT_EQ(stFH.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(stFH.st_size, st.st_size);
    EXPECT_EQ(stFH.st_ino, st.st_ino) << "the same numbers by path and by handle";
    EXPECT_EQ(stFH.st_dev, st.st_dev);
    libc_close(fh);
}

// A size past 32 bits, more than a search's level-3 record tells, comes
// whole, with the Unix attributes; such a file opens, seeks and tells its
// status by descriptor.
TEST(Stat, ASizePast32BitsComesWhole)
{
    hostFile("big.dat", "b");
    // Grown through the host without writing the data. 5 GB is 0x140000000, so a size cut to 32
    // bits would show up as 1 GB.
    ASSERT_EQ(::truncate64("big.dat", 5LL << 30), 0);
    setEa32("big.dat", "MODE", 0100640);
    LibcStat st;
    ASSERT_EQ(libc_stat("big.dat", &st), 0) << err();
    EXPECT_EQ(st.st_size, 5LL << 30);
    EXPECT_EQ(st.st_mode, 0100640u);
    int fh = libc_open("big.dat", int(kO_RDWR));
    ASSERT_GE(fh, 0) << err();
    // The position returned must be 64 bits wide as well.
    EXPECT_EQ(libc_lseek(fh, 0, SEEK_END), 5LL << 30);
    LibcStat stFH;
    ASSERT_EQ(libc_fstat(fh, &stFH), 0) << err();
    EXPECT_EQ(stFH.st_size, 5LL << 30);
    EXPECT_EQ(stFH.st_ino, st.st_ino);
    libc_close(fh);
}

TEST(Stat, DevicesAndPipesByName)
{
    LibcStat st;
    ASSERT_EQ(__libc_back_fsNativeFileStat("\\DEV\\NUL", &st), 0);
    // The type bits 020000 make it a character device, with all permissions set.
    EXPECT_EQ(st.st_mode, 020777u);
    EXPECT_EQ(st.st_dev, 0x5500u);
    EXPECT_EQ(st.st_mtim.tv_sec, 0);
    EXPECT_EQ(st.st_nlink, 1);
    EXPECT_EQ(__libc_back_fsNativeFileStat("/dev/nul", &st), 0);
    // This function returns the negated errno itself and leaves err() out of it.
    EXPECT_EQ(__libc_back_fsNativeFileStat("\\PIPE\\x", &st), -kENOENT);
    EXPECT_EQ(__libc_back_fsNativeFileStat("/pipe/", &st), -kENOENT);
}

TEST(Stat, AFileHeldDenyingAllIsStillDescribed)
{
    hostFile("held.txt", "held");
    setEa32("held.txt", "MODE", 0100640);
    setEa32("held.txt", "UID", 42);
    // With every other open denied, a status that had to open the file would fail; size, mode and
    // owner must all come some other way.
    HeldFile holder("denyall", "held.txt");
    ASSERT_TRUE(holder.held());
    LibcStat st;
    EXPECT_EQ(libc_stat("held.txt", &st), 0) << err();
    EXPECT_EQ(st.st_size, 4);
    EXPECT_EQ(st.st_mode, 0100640u);
    EXPECT_EQ(st.st_uid, 42u);
}

TEST(Access, ExistenceModesAndSlashes)
{
    hostFile("a.txt", "a");
    hostFile("ro.txt", "r");
    setReadOnly("ro.txt");
    ASSERT_EQ(DosCreateDir("adir", nullptr), NO_ERROR);
    struct Case {
        const char *name;
        int mode;
        int err;
    } cases[] = {
        {"a.txt", 0, 0},          {"a.txt", 4 | 2 | 1, 0}, {"a.txt/", 0, kENOTDIR}, {"ro.txt", 2, kEACCES},
        {"ro.txt", 4 | 1, 0},     {"adir", 2, 0},          {"adir/", 4, 0},         {"nosuch", 0, kENOENT},
    };
    // Mode 0 asks only for existence; 4, 2 and 1 ask for reading, writing and running. A file
    // without MODE passes even the test for running, read-only refuses writing alone, and a
    // trailing slash is accepted after a folder but not after a file.
    for (const Case &c : cases) {
        for (auto fn : {libc_access, libc_eaccess}) {
            int rc = fn(c.name, c.mode);
            EXPECT_EQ(rc, c.err ? -1 : 0) << c.name << " " << c.mode;
            if (c.err)
                EXPECT_EQ(err(), c.err) << c.name << " " << c.mode;
        }
    }
}

TEST(Access, ByTheModeAndTheCallersIds)
{
    struct File {
        const char *name;
        unsigned mode, uid, gid;
    } files[] = {
        {"rw-", 0100600, 0, 0}, {"rwx", 0100700, 0, 0}, {"grp", 0100640, 7, 50}, {"oth", 0100604, 7, 7},
        {"own", 0100400, 100, 7}, {"plain", 0, 0, 0},
    };
    for (const File &f : files) {
        hostFile(f.name, "x");
        // The zero mode of "plain" means that it gets no Unix attributes at all.
        if (f.mode) {
            setEa32(f.name, "MODE", f.mode);
            setEa32(f.name, "UID", f.uid);
            setEa32(f.name, "GID", f.gid);
        }
    }
    ASSERT_EQ(DosCreateDir("dir", nullptr), NO_ERROR);
    // No x bit is set, yet the superuser's test for running must pass on a folder; on the file
    // "rw-" it must fail.
    setEa32("dir", "MODE", 040600);

    // The superuser: reading and writing always, running with some x bit.
    struct Case {
        const char *name;
        int mode;
        bool ok;
    } asRoot[] = {
        {"rw-", 4 | 2, true}, {"rw-", 1, false}, {"rwx", 1, true}, {"dir", 1, true}, {"plain", 1, true},
        {"oth", 4 | 2, true},
    };
    for (const Case &c : asRoot) {
        EXPECT_EQ(libc_access(c.name, c.mode), c.ok ? 0 : -1) << c.name << " " << c.mode;
        if (!c.ok)
            EXPECT_EQ(err(), kEACCES);
    }

    // The real user 100 in group 50, the effective one still 0.
    ASSERT_EQ(__libc_spmSetGidAll(50, 0, 0), 0);
    ASSERT_EQ(__libc_spmSetUidAll(100, 0, 0), 0);
    // User 100 is no owner of "grp" but is in its group 50, so 0640 grants reading and no writing.
    // For "oth" neither id fits and the last digit of 0604 decides. "own" belongs to the user,
    // whose digit in 0400 allows reading only. "rw-" is closed to others but still exists, so mode
    // 0 succeeds.
    Case asUser[] = {
        {"rw-", 4, false}, {"grp", 4, true},   {"grp", 2, false}, {"oth", 4, true}, {"oth", 2, false},
        {"own", 4, true},  {"own", 2, false},  {"plain", 4 | 1, true}, {"rw-", 0, true},
    };
    for (const Case &c : asUser) {
        EXPECT_EQ(libc_access(c.name, c.mode), c.ok ? 0 : -1) << c.name << " " << c.mode;
        if (!c.ok)
            EXPECT_EQ(err(), kEACCES);
    }
    // The same file refused reading to the real user in the first case above.
    EXPECT_EQ(libc_eaccess("rw-", 4 | 2), 0) << "by the effective ids";
}

TEST(Statfs, DrivesByPathDescriptorAndCount)
{
    ASSERT_EQ(os2SetDrive(12, getcwd(nullptr, 0), "LAN"), NO_ERROR);    // L:
    ASSERT_EQ(os2SetDriveOptions(12, "remote=\\\\SERVER\\SHARE"), NO_ERROR);
    ASSERT_EQ(os2SetDrive(13, getcwd(nullptr, 0), "JFS"), NO_ERROR);    // M:
    ASSERT_EQ(os2SetDriveOptions(13, "label=DATA,serial=1a2b8c4d,notready"), NO_ERROR);
    hostFile("a.txt", "a");
    LibcStatfs sf;
    ASSERT_EQ(__libc_Back_fsStat("a.txt", &sf), 0);
    EXPECT_STREQ(sf.f_mntonname, "C:/");
    EXPECT_STREQ(sf.f_fstypename, "JFS");
    // A local drive has 4096 here and the LAN drive below has 0.
    EXPECT_EQ(sf.f_type, 4096);
    EXPECT_EQ(sf.f_flags, 0x400000);
    EXPECT_GT(sf.f_bsize, 0);
    EXPECT_GT(sf.f_blocks, 0);
    EXPECT_EQ(sf.f_files, -1);
    EXPECT_EQ(sf.f_syncreads, -1);

    ASSERT_EQ(__libc_Back_fsStat("L:/a.txt", &sf), 0);
    // The remote name was set with backslashes and comes back with forward slashes.
    EXPECT_STREQ(sf.f_mntfromname, "//SERVER/SHARE");
    EXPECT_EQ(sf.f_type, 0);

    // A drive without its medium: found in the list of all drives.
    LibcStatfs asfAll[24];
    int cAll = __libc_Back_fsStats(asfAll, 24, 0);
    // Cleared first, so a missing M: fails the checks below instead of leaving the record of L: in
    // place.
    sf = {};
    for (int i = 0; i < cAll; i++)
        if (!strcmp(asfAll[i].f_mntonname, "M:/"))
            sf = asfAll[i];
    EXPECT_STREQ(sf.f_fstypename, "JFS");
    // Without the medium the sizes and the id are unknown and read -1, but the file system's name
    // is still there.
    EXPECT_EQ(sf.f_bsize, -1);
    EXPECT_EQ(sf.f_blocks, -1);
    EXPECT_EQ(sf.f_bavail, -1);
    EXPECT_EQ(sf.f_fsid[0], -1);
    EXPECT_EQ(sf.f_fsid[1], -1);
    // The label DATA cannot be read either, so the name is made from the drive letter.
    EXPECT_STREQ(sf.f_mntfromname, "vol_M");
    EXPECT_EQ(__libc_Back_fsStat("a.txt", nullptr), -kEFAULT);

    int fh = libc_open("a.txt", int(kO_RDONLY));
    ASSERT_EQ(__libc_Back_fsStatFH(fh, &sf), 0);
    EXPECT_STREQ(sf.f_mntonname, "C:/");
    libc_close(fh);
    // The descriptor was closed just above, so its number no longer stands for a file.
    EXPECT_EQ(__libc_Back_fsStatFH(fh, &sf), -kEBADF);

    int cAttached = 0;
    for (char ch = 'C'; ch <= 'Z'; ch++) {
        char szDrive[3] = {ch, ':', 0};
        // The structure ends in strings of variable length, so the union gives it 512 bytes of
        // room.
        union {
            FSQBUFFER2 buf;
            char ach[512];
        } u;
        // The call overwrites this with the length it used, so it is set anew for each drive.
        ULONG cb = sizeof(u);
        cAttached += DosQueryFSAttach(szDrive, 0, FSAIL_QUERYNAME, &u.buf, &cb) == NO_ERROR;
    }
    // Without a buffer the call just counts the drives; the loop above counted them on its own
    // through the system.
    EXPECT_EQ(__libc_Back_fsStats(nullptr, 0, 0), cAttached);
    LibcStatfs asf[2];
    // With room for two records the result is the number filled in, not the number of drives.
    EXPECT_EQ(__libc_Back_fsStats(asf, 2, 0), 2);
    EXPECT_STREQ(asf[0].f_mntonname, "C:/");
    // A buffer with no room gives 0, unlike the null pointer, which asks for the count.
    EXPECT_EQ(__libc_Back_fsStats(asf, 0, 0), 0);
}

}  // namespace
