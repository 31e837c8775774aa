// Directory descriptors in this process on R:: the records, their numbers
// beside stat's, the open flags a directory refuses and the calls it does
// not support.
#include <os2.h>
#include <string.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "corvx0_files.h"
#include "ea_drive_test.h"

extern "C" {
int libc_stat(const char *, LibcStat *) __asm__("_std_stat");
int __libc_Back_ioDirGetEntries(int fh, void *pvBuf, size_t cbBuf, long long *poff);
}

namespace {

constexpr int kEEXIST = 17, kENOTDIR = 20, kEISDIR = 21, kEINVAL = 22, kEPERM = 1, kEOPNOTSUPP = 45,
              kEOVERFLOW = 84;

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
        DirEnt ab[2];
        for (;;) {
            int cb = libc_read(fd, ab, sizeof(ab));
            EXPECT_GE(cb, 0) << libc::err();
            if (cb <= 0)
                break;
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
    for (int i = 0; i < 2000; i++)
        std::ofstream(host_ + "/dir/f" + std::to_string(i)) << "x";
    // One file with an INO of its own.
    unsigned long long ino = 0x0123456789ABCDEFULL;
    ASSERT_EQ(eadrive::setAttribute("R:/dir/f7", "INO", EAT_BINARY, std::string(reinterpret_cast<char *>(&ino), 8)),
              NO_ERROR);
    for (const char *path : {"R:/dir", "R:/dir/"}) {
        int fd = libc_open(path, 0);
        ASSERT_GE(fd, 0) << path << " " << libc::err();
        DirEnt one;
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
        for (const DirEnt &e : all) {
            if (strcmp(e.d_name, "sub") == 0 || strcmp(e.d_name, ".") == 0)
                EXPECT_EQ(e.d_type, 4);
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

TEST_F(DirHandles, WhatADirectoryRefuses)
{
    ASSERT_EQ(mkdir((host_ + "/dir").c_str(), 0777), 0);
    struct Case {
        int flags, err;
    } cases[] = {
        {1, kEISDIR}, {2, kEISDIR}, {0x200 | 0x800, kEEXIST}, {0x400, kEPERM}, {0x8, kEPERM},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(libc_open("R:/dir", c.flags), -1) << std::hex << c.flags;
        EXPECT_EQ(libc::err(), c.err) << std::hex << c.flags;
    }
    int fd = libc_open("R:/dir", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(libc_write(fd, "x", 1), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    EXPECT_EQ(libc_dup(fd), -1);
    EXPECT_EQ(libc::err(), kEOPNOTSUPP);
    EXPECT_EQ(libc_lseek(fd, 0, 0), -1);
    DirEnt ab[2];
    long long off = -1;
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fd, ab, sizeof(ab), &off), 560);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fd, ab, 279, &off), -kEINVAL);
    EXPECT_EQ(libc_close(fd), 0);
    std::ofstream(host_ + "/file") << "x";
    int fdFile = libc_open("R:/file", 0);
    ASSERT_GE(fdFile, 0);
    EXPECT_EQ(__libc_Back_ioDirGetEntries(fdFile, ab, sizeof(ab), &off), -kENOTDIR);
    libc_close(fdFile);
}

}  // namespace
