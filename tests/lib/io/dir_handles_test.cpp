// Directory descriptors in this process on R:: the records, their numbers
// beside stat's, the open flags a directory refuses and the calls it does
// not support.
#include <os2.h>
#include <string.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "corvx0_files.h"
#include "ea_drive_test.h"

extern "C" {
// The asm label binds this name to the symbol _std_stat, so the tests reach that function with
// LibcStat's layout and not a host stat().
int libc_stat(const char *, LibcStat *) __asm__("_std_stat");
// Gives its error back as a negated errno, where the libc_ calls return -1 and leave the code in
// libc::err().
int __libc_Back_ioDirGetEntries(int fh, void *pvBuf, size_t cbBuf, long long *poff);
int __libc_Back_fsDirChangeRoot(const char *pszNewRoot);
extern char __libc_gszUnixRoot[260];
extern unsigned __libc_gcchUnixRoot;
extern int __libc_gfInUnixTree;
int libc_select(int, void *, void *, void *, void *) __asm__("__select");
}

namespace {

// Spelled out because a host's errno.h may number them differently; Linux, for one, has 95 for
// EOPNOTSUPP.
constexpr int kEEXIST = 17, kENOTDIR = 20, kEISDIR = 21, kEINVAL = 22, kEPERM = 1, kEOPNOTSUPP = 45,
              kENAMETOOLONG = 63, kEOVERFLOW = 84;

// The name ends at byte 265, d_attr, d_time and d_date run to 270, two bytes of padding bring
// d_size to 272, and d_sizehigh ends the record at 280.
struct DirEnt {
    unsigned d_fileno;
    unsigned short d_reclen;
    unsigned char d_type, d_namlen;
    char d_name[257];
    unsigned char d_attr;
    unsigned short d_time, d_date;
    unsigned d_size, d_sizehigh;
};
static_assert(sizeof(DirEnt) == 280);

class DirHandles : public EaDriveTest {
protected:
    // Every record of the folder, read 560 bytes at a time.
    std::vector<DirEnt> readAll(int fd)
    {
        std::vector<DirEnt> all;
        // Room for exactly two records, so a folder of more than two entries takes several reads
        // and the position between them is tested too.
        DirEnt ab[2];
        for (;;) {
            int cb = libc_read(fd, ab, sizeof(ab));
            EXPECT_GE(cb, 0) << libc::err();
            // Zero is the end of the folder; an error leaves the loop as well, so a failing read
            // cannot repeat for ever.
            if (cb <= 0)
                break;
            // The division below would silently drop a partial record.
            EXPECT_EQ(cb % 280, 0);
            for (int i = 0; i < cb / 280; i++)
                all.push_back(ab[i]);
        }
        return all;
    }
};

TEST_F(DirHandles, RecordsOfAFolder)
{
    ASSERT_EQ(mkdir((host_ + "/dir").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((host_ + "/dir/sub").c_str(), 0777), 0);
    // With sub, "." and ".." this makes 2003 records, at least 1002 reads of two.
    for (int i = 0; i < 2000; i++)
        std::ofstream(host_ + "/dir/f" + std::to_string(i)) << "x";
    // One file with an INO of its own.
    unsigned long long ino = 0x0123456789ABCDEFULL;
    // The value needs more than 32 bits while d_fileno has 32, hence the casts of st_ino below;
    // f8, without such an attribute, is compared the same way.
    ASSERT_EQ(eadrive::setAttribute("R:/dir/f7", "INO", EAT_BINARY, std::string(reinterpret_cast<char *>(&ino), 8)),
              NO_ERROR);
    for (const char *path : {"R:/dir", "R:/dir/"}) {
        int fd = libc_open(path, 0);
        ASSERT_GE(fd, 0) << path << " " << libc::err();
        DirEnt one;
        // One byte less than a record. The full count expected from readAll() afterwards also
        // shows that the refused read used up no entry.
        EXPECT_EQ(libc_read(fd, &one, 279), -1);
        EXPECT_EQ(libc::err(), kEOVERFLOW);
        std::vector<DirEnt> all = readAll(fd);
        std::set<std::string> names;
        for (const DirEnt &e : all) {
            names.insert(e.d_name);
            EXPECT_EQ(e.d_reclen, 280);
            EXPECT_EQ(e.d_namlen, strlen(e.d_name));
        }
        EXPECT_EQ(all.size(), 2003u) << path << ": the files, sub, \".\" and \"..\"";
        EXPECT_EQ(names.count("."), 1u);
        EXPECT_EQ(names.count(".."), 1u);
        LibcStat stDir, stRoot;
        ASSERT_EQ(libc_stat("R:/dir", &stDir), 0);
        ASSERT_EQ(libc_stat("R:/", &stRoot), 0);
        for (const DirEnt &e : all) {
            if (strcmp(e.d_name, "sub") == 0 || strcmp(e.d_name, ".") == 0)
                EXPECT_EQ(e.d_type, 4);
            if (strcmp(e.d_name, ".") == 0)
                EXPECT_EQ(e.d_fileno, unsigned(stDir.st_ino)) << path << ": the folder's own number";
            // The folder lies directly in the drive's root, so its parent's number is the root's.
            if (strcmp(e.d_name, "..") == 0)
                EXPECT_EQ(e.d_fileno, unsigned(stRoot.st_ino)) << path << ": the parent's";
            if (strcmp(e.d_name, "f7") == 0 || strcmp(e.d_name, "f8") == 0) {
                EXPECT_EQ(e.d_type, 8);
                LibcStat st;
                ASSERT_EQ(libc_stat(("R:/dir/" + std::string(e.d_name)).c_str(), &st), 0);
                EXPECT_EQ(e.d_fileno, unsigned(st.st_ino)) << e.d_name;
            }
        }
        libc_close(fd);
    }
}

// The longest folder path a drive-absolute name resolves to (258
// characters): "." and ".." have the numbers of the folder and its parent,
// an entry whose path would pass 259 characters has none. A 259-character
// folder (here below a Unix root) exists for stat, but its pattern is past
// what the system searches; one character more is too long a name.
TEST_F(DirHandles, TheLongestFolderPaths)
{
    // The lengths add up as 3 for "R:/", 200, 1 for the slash and 54, which is 258.
    const std::string a(200, 'a'), b(54, 'b');
    ASSERT_EQ(mkdir((host_ + "/" + a).c_str(), 0777), 0);
    ASSERT_EQ(mkdir((host_ + "/" + a + "/" + b).c_str(), 0777), 0);
    ASSERT_EQ(mkdir((host_ + "/" + a + "/" + b + "c").c_str(), 0777), 0);
    // The path of x is 258 + 1 + 1 = 260 characters, one past the limit, so its record is expected
    // to hold ~0u.
    std::ofstream(host_ + "/" + a + "/" + b + "/x") << "x";
    const std::string path = "R:/" + a + "/" + b;
    ASSERT_EQ(path.size(), 258u);
    LibcStat stSelf, stParent;
    ASSERT_EQ(libc_stat(path.c_str(), &stSelf), 0);
    ASSERT_EQ(libc_stat(("R:/" + a).c_str(), &stParent), 0);
    int fd = libc_open(path.c_str(), 0);
    ASSERT_GE(fd, 0) << libc::err();
    std::map<std::string, unsigned> numbers;
    for (const DirEnt &e : readAll(fd))
        numbers[e.d_name] = e.d_fileno;
    libc_close(fd);
    EXPECT_EQ(numbers, (std::map<std::string, unsigned>{
                           {".", unsigned(stSelf.st_ino)}, {"..", unsigned(stParent.st_ino)}, {"x", ~0u}}));

    // The root takes 203 characters and "/" + b + "c" another 56, which makes the 259-character
    // folder; the added "d" makes 260.
    ASSERT_EQ(__libc_Back_fsDirChangeRoot(("R:/" + a).c_str()), 0);
    const std::string under = "/" + b + "c";
    LibcStat st;
    EXPECT_EQ(libc_stat(under.c_str(), &st), 0) << "259 characters below the root";
    EXPECT_EQ(libc_open(under.c_str(), 0), -1);
    EXPECT_EQ(libc::err(), kENAMETOOLONG);
    EXPECT_EQ(libc_stat((under + "d").c_str(), &st), -1);
    EXPECT_EQ(libc::err(), kENAMETOOLONG);
    EXPECT_EQ(libc_open((under + "d").c_str(), 0), -1);
    EXPECT_EQ(libc::err(), kENAMETOOLONG);
    // Puts the process back outside the Unix root for later tests. Only EXPECT checks stand
    // between the change of root and here, so a failed one cannot skip this.
    __libc_gcchUnixRoot = 0;
    __libc_gszUnixRoot[0] = '\0';
    __libc_gfInUnixTree = 0;
}

TEST_F(DirHandles, WhatADirectoryRefuses)
{
    ASSERT_EQ(mkdir((host_ + "/dir").c_str(), 0777), 0);
    struct Case {
        int flags, err;
    } cases[] = {
        {1, kEISDIR}, {2, kEISDIR}, {0x200 | 0x800, kEEXIST}, {0x400, kEPERM}, {0x8, kEPERM}, {0x80000, kEINVAL},
    };
    for (const Case &c : cases) {
        // The mode and the initial size go along with every case, so an open whose flags make it
        // fetch them finds values.
        EXPECT_EQ(libc_open("R:/dir", c.flags, 0666, 0LL), -1) << std::hex << c.flags;
        EXPECT_EQ(libc::err(), c.err) << std::hex << c.flags;
    }
    int fd = libc_open("R:/dir", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(libc_write(fd, "x", 1), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    EXPECT_EQ(libc_dup(fd), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    EXPECT_EQ(libc_lseek(fd, 0, 0), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    for (int iRequest : {1 /* F_GETFD */, 2 /* F_SETFD */, 3 /* F_GETFL */}) {
        EXPECT_EQ(libc_fcntl(fd, iRequest, 1), -1) << iRequest;
        EXPECT_EQ(libc::err(), kEOPNOTSUPP) << iRequest;
    }
    unsigned long auSet[8] = {};
    // One bit for each descriptor in words of 32: descriptor 35 would be bit 3 of word 1. Eight
    // words cover numbers 0 to 255.
    auSet[fd / 32] |= 1UL << (fd % 32);
    // A zero timeout keeps the call from blocking should it accept the descriptor.
    long aTimeout[2] = {0, 0};
    EXPECT_EQ(libc_select(fd + 1, auSet, nullptr, nullptr, aTimeout), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    DirEnt ab[2];
    // Starts at -1, so the 0 expected below must have been stored by the call.
    long long off = -1;
    // The folder is empty, so "." and ".." are the two records, 2 * 280 bytes.
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fd, ab, sizeof(ab), &off), 560);
    EXPECT_EQ(off, 0);
    // The same short size that makes libc_read() fail with EOVERFLOW is EINVAL here.
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fd, ab, 279, &off), -kEINVAL);
    EXPECT_EQ(libc_close(fd), 0);
    // Getting the same number back shows that closing released the table entry.
    EXPECT_EQ(libc_open("R:/dir", 0), fd) << "the number is free again";
    EXPECT_EQ(libc_close(fd), 0);
    std::ofstream(host_ + "/file") << "x";
    int fdFile = libc_open("R:/file", 0);
    ASSERT_GE(fdFile, 0);
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fdFile, ab, sizeof(ab), &off), -kENOTDIR);
    libc_close(fdFile);
}

}  // namespace
