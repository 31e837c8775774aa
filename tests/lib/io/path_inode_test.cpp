// Device and inode numbers derived from native paths: the CRC-32 and the
// 65599 hash against independent models, drives and UNC paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" unsigned __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, unsigned long long *pInode);

namespace {

// Bit by bit, without a table.
uint32_t crc32(const std::string &s)
{
    uint32_t u = 0xFFFFFFFF;
    for (unsigned char c : s) {
        u ^= c;
        for (int i = 0; i < 8; i++)
            u = (u >> 1) ^ (0xEDB88320 & (0 - (u & 1)));
    }
    return ~u;
}

uint32_t hash65599(const std::string &s)
{
    uint32_t h = 0;
    for (unsigned char c : s)
        h = c + h * 65599u;
    return h;
}

TEST(PathInode, CrcOfTheCheckString)
{
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    unsigned long long ino = 0;
    EXPECT_EQ(__libc_back_fsPathCalcInodeAndDev("D:123456789", &ino), 0x5644u);
    EXPECT_EQ(ino >> 32, 0xCBF43926u);
    EXPECT_EQ(uint32_t(ino), hash65599("123456789"));
}

TEST(PathInode, DrivesAndUncPaths)
{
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
