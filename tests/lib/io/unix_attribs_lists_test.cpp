// The prebuilt EA lists of the Unix attributes, byte for byte, built here
// from the OS/2 record formats.
#include <gtest/gtest.h>

#include <string>

extern "C" {
extern const unsigned char __libc_gFsUnixAttribsCreateFEA2List[176];
extern const unsigned char __libc_gFsUnixAttribsCreateSymlinkFEA2List[196 + 260];
extern const unsigned char __libc_gFsUnixAttribsGEA2List[104];
extern const unsigned char gGEA2ListMode[14];
extern const unsigned char gGEA2ListSymlink[17];
extern const char __libc_gszSymlinkEA[], __libc_gszUidEA[], __libc_gszGidEA[], __libc_gszModeEA[];
extern const char __libc_gszInoEA[], __libc_gszRDevEA[], __libc_gszGenEA[], __libc_gszFlagsEA[];
}

namespace {

// Appends the expected bytes front to back into one string; the methods return the object itself,
// so a chain of calls reads in the order of the fields.
struct Bytes {
    std::string s;
    Bytes &u8(unsigned v) { s += char(v); return *this; }
    // The low byte goes first, so 0xFFFE is stored as FE FF; u8() keeps only the low eight bits of
    // what it gets.
    Bytes &u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes &u32(unsigned v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // The NUL is stored too, while the name lengths that fea() and gea() write leave it out.
    Bytes &text(const char *psz) { s.append(psz, strlen(psz) + 1); return *this; }
    Bytes &pad() { while (s.size() % 4) u8(0); return *this; }
    // One FEA2 record with a zero binary value of cbData bytes and cbPad
    // bytes of padding.
    Bytes &fea(unsigned offNext, unsigned fEA, const char *pszName, unsigned cbData, unsigned cbPad)
    {
        // The value length covers the type word 0xFFFE and the length word as well, so 4 data
        // bytes give 8. Padding is counted only in offNext: UID takes 8 + 4 + 8 + 4 = 24.
        u32(offNext).u8(fEA).u8(unsigned(strlen(pszName))).u16(cbData + 4).text(pszName).u16(0xFFFE).u16(cbData);
        for (unsigned i = 0; i < cbData + cbPad; i++)
            u8(0);
        return *this;
    }
    Bytes &gea(unsigned offNext, const char *pszName)
    {
        // pad() aligns the whole buffer, which aligns the record because everything before it is a
        // multiple of four. SYMLINK takes 4 + 1 + 8 = 13 bytes and is filled up to 16.
        return u32(offNext).u8(unsigned(strlen(pszName))).text(pszName).pad();
    }
};

// offFlagsNext is 0 when FLAGS ends the list and 24 when another record follows. INO has eight
// data bytes and so a step of 28; the total is 4 + 6 * 24 + 28 = 176.
Bytes createRecords(unsigned cbList, unsigned fEA, unsigned offFlagsNext)
{
    Bytes b;
    b.u32(cbList).fea(24, fEA, "UID", 4, 4).fea(24, fEA, "GID", 4, 4).fea(24, fEA, "MODE", 4, 3);
    b.fea(28, fEA, "INO", 8, 4).fea(24, fEA, "RDEV", 4, 3).fea(24, fEA, "GEN", 4, 4);
    return std::move(b.fea(offFlagsNext, fEA, "FLAGS", 4, 2));
}

std::string bytesOf(const unsigned char *p, size_t cb)
{
    // The length is given because the records contain NULs, at which a plain C string would end.
    return std::string(reinterpret_cast<const char *>(p), cb);
}

TEST(UnixAttribsLists, TheCreateListsByteForByte)
{
    Bytes create = createRecords(176, 0, 0);
    ASSERT_EQ(create.s.size(), 176u);
    EXPECT_EQ(bytesOf(__libc_gFsUnixAttribsCreateFEA2List, 176), create.s);

    Bytes symlink = createRecords(197, 0x80, 24);
    // The value is a type and a zero length without text, hence a value length of 4.
    symlink.u32(0).u8(0x80).u8(7).u16(4).text("SYMLINK").u16(0xFFFD).u16(0);
    ASSERT_EQ(symlink.s.size(), 196u);
    EXPECT_EQ(bytesOf(__libc_gFsUnixAttribsCreateSymlinkFEA2List, 196), symlink.s);
}

TEST(UnixAttribsLists, TheNameListAndTheNames)
{
    Bytes gea;
    gea.u32(104).gea(16, "SYMLINK").gea(12, "UID").gea(12, "GID").gea(12, "MODE").gea(12, "INO").gea(12, "RDEV");
    gea.gea(12, "GEN").gea(0, "FLAGS");
    ASSERT_EQ(gea.s.size(), 104u);
    EXPECT_EQ(bytesOf(__libc_gFsUnixAttribsGEA2List, 104), gea.s);
    const char *apsz[] = {__libc_gszSymlinkEA, __libc_gszUidEA, __libc_gszGidEA, __libc_gszModeEA,
                          __libc_gszInoEA,     __libc_gszRDevEA, __libc_gszGenEA, __libc_gszFlagsEA};
    const char *apszExpected[] = {"SYMLINK", "UID", "GID", "MODE", "INO", "RDEV", "GEN", "FLAGS"};
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(apsz[i], apszExpected[i]);

    // The lists of one name are not padded.
    Bytes mode, symlink;
    // These take 4 + 4 + 1 + 5 = 14 and 4 + 4 + 1 + 8 = 17 bytes.
    mode.u32(14).u32(0).u8(4).text("MODE");
    symlink.u32(17).u32(0).u8(7).text("SYMLINK");
    EXPECT_EQ(bytesOf(gGEA2ListMode, 14), mode.s);
    EXPECT_EQ(bytesOf(gGEA2ListSymlink, 17), symlink.s);
}

}  // namespace
