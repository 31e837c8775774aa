// Device and inode numbers derived from native paths: the CRC-32 and the
// 65599 hash against independent models, drives and UNC paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Returns the device number and stores the inode number through the pointer.
extern "C" unsigned __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, unsigned long long *pInode);

namespace {

// Bit by bit, without a table.
uint32_t crc32(const std::string &s)
{
    // The reflected CRC-32: starts with all bits set and ends inverted, so an empty string gives
    // 0. In the loop 0 - (u & 1) is all ones when the lowest bit is set and 0 otherwise, which
    // applies the polynomial without a branch.
    uint32_t u = 0xFFFFFFFF;
    for (unsigned char c : s) {
        u ^= c;
        for (int i = 0; i < 8; i++)
            u = (u >> 1) ^ (0xEDB88320 & (0 - (u & 1)));
    }
    return ~u;
}

// Wraps modulo 2^32. The bytes are taken unsigned; with signed ones "\xe9\xff" would hash
// differently.
uint32_t hash65599(const std::string &s)
{
    uint32_t h = 0;
    for (unsigned char c : s)
        h = c + h * 65599u;
    return h;
}

TEST(PathInode, CrcOfTheCheckString)
{
    // The model is first held against the well-known check value, so that a mismatch below points
    // at the library.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    unsigned long long ino = 0;
    // 0x56 in the high byte, the drive letter in the low one: D is 0x44. The drive is left out of
    // the hashed text; the CRC forms the upper half of the inode, the other hash the lower.
    EXPECT_EQ(__libc_back_fsPathCalcInodeAndDev("D:123456789", &ino), 0x5644u);
    EXPECT_EQ(ino >> 32, 0xCBF43926u);
    EXPECT_EQ(uint32_t(ino), hash65599("123456789"));
}

TEST(PathInode, DrivesAndUncPaths)
{
    // A small drive letter counts as its capital. A UNC path has no letter, gets 0x5500 and is
    // hashed whole, with its separators as written.
    struct Case {
        const char *path;
        unsigned dev;
        std::string hashed;
    } cases[] = {
        {"C:", 0x5643, ""},
        {"C:/", 0x5643, "/"},
        {"Z:/usr/bin/Sh.exe", 0x565A, "/usr/bin/Sh.exe"},
        {"c:/lower", 0x5643, "/lower"},
        {"//server/share/file", 0x5500, "//server/share/file"},
        {"\\\\server\\share", 0x5500, "\\\\server\\share"},
        {"A:\xe9\xff", 0x5641, "\xe9\xff"},
    };
    for (const Case &c : cases) {
        // Starts at 1, so for "C:" the call must really store the 0.
        unsigned long long ino = 1;
        EXPECT_EQ(__libc_back_fsPathCalcInodeAndDev(c.path, &ino), c.dev) << c.path;
        unsigned long long expected = c.hashed.empty() ? 0 : (uint64_t(crc32(c.hashed)) << 32) | hash65599(c.hashed);
        EXPECT_EQ(ino, expected) << c.path;
    }
    // Case is kept: two spellings give two numbers.
    unsigned long long a = 0, b = 0;
    __libc_back_fsPathCalcInodeAndDev("C:/File", &a);
    __libc_back_fsPathCalcInodeAndDev("C:/file", &b);
    EXPECT_NE(a, b);
}

}  // namespace

extern "C" {
extern const unsigned char __libc_gFsUnixAttribsCreateFEA2List[176];
unsigned __libc_back_fsUnixAttribsInit(void *pFEas, const char *pszNativePath, unsigned Mode);
int __libc_spmGetId(int enmId);
}

namespace {

template <class T>
T at(const unsigned char *p, size_t off)
{
    // Copied bytewise, because fields such as the one at offset 69 are not aligned.
    T v;
    memcpy(&v, p + off, sizeof(v));
    return v;
}

TEST(PathInode, NewFilesGetDrawnInodesAndTheCallersIds)
{
    unsigned char ab1[176], ab2[176];
    // The call fills the list in place, so each creation starts from its own copy of the constant
    // one.
    memcpy(ab1, __libc_gFsUnixAttribsCreateFEA2List, 176);
    memcpy(ab2, __libc_gFsUnixAttribsCreateFEA2List, 176);
    EXPECT_EQ(__libc_back_fsUnixAttribsInit(ab1, "E:/dir/new", 0100644), 0x5645u);
    EXPECT_EQ(__libc_back_fsUnixAttribsInit(ab2, "E:/dir/new", 0100600), 0x5645u);
    // The upper half is still the CRC of the path without its drive. The lower half is drawn anew
    // instead of hashed, so a file created again under an old name gets another number.
    uint64_t ino1 = at<uint64_t>(ab1, 92), ino2 = at<uint64_t>(ab2, 92);
    EXPECT_EQ(ino1 >> 32, crc32("/dir/new"));
    EXPECT_EQ(ino2 >> 32, crc32("/dir/new"));
    EXPECT_NE(uint32_t(ino1), uint32_t(ino2)) << "two creations on one path";
    EXPECT_EQ(at<uint32_t>(ab1, 69), 0100644u);
    EXPECT_EQ(at<uint32_t>(ab2, 69), 0100600u);
    EXPECT_EQ(at<uint32_t>(ab1, 20), uint32_t(__libc_spmGetId(5)));
    EXPECT_EQ(at<uint32_t>(ab1, 44), uint32_t(__libc_spmGetId(8)));
    // Nothing else of the list changes.
    for (size_t off : {size_t(0), size_t(4), size_t(121), size_t(144), size_t(170)})
        EXPECT_EQ(at<uint32_t>(ab1, off), at<uint32_t>(__libc_gFsUnixAttribsCreateFEA2List, off)) << off;
    EXPECT_EQ(__libc_back_fsUnixAttribsInit(ab1, "//server/share/x", 0100644), 0x5500u);
}

}  // namespace
