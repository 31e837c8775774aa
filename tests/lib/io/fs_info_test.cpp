// File-system information objects in this process: the pathconf table by
// driver, unknown names, the objects' references and refresh, device and
// pipe numbers, and _filesys.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

extern "C" {
// The tests read the library's objects through this declaration, so field order and sizes must
// match the library's own. auRest holds the place of values that are not looked at here.
struct FsInfo {
    int cRefs;
    unsigned short fFlags;
    unsigned short cchMaxPath;
    unsigned short cchMaxName;
    unsigned short auRest[4];
    unsigned cbPipeBuf;
    unsigned cbBlock;
    unsigned short uXferAlign, cbXferIncr;
    unsigned cbXferMax, cbXferMin, Dev;
    char szName[16];
    char szMountpoint[4];
};
FsInfo *__libc_back_fsInfoObjByDev(unsigned Dev);
FsInfo *__libc_back_fsInfoObjByPath(const char *pszNativePath);
// Takes over the caller's reference to pCached. For a path on the same drive it returns that
// object with the count unchanged; for another drive it releases it and returns the other object
// with a reference of its own.
FsInfo *__libc_back_fsInfoObjByPathCached(const char *pszNativePath, FsInfo *pCached);
void __libc_back_fsInfoObjRelease(FsInfo *pFsInfo);
int __libc_back_fsInfoSupportUnixEAs(const char *pszNativePath);
int __libc_back_fsInfoPathConf(FsInfo *pFsInfo, int iName, long *plValue);
int __libc_Back_fsPathConf(const char *pszPath, int iName, long *plValue);
int _filesys(const char *pszDrive, char *pszName, size_t cbName);
int *_errno(void);
// One entry for each drive letter, A at index 0: 1 turns Unix attributes on, -1 turns them off,
// and 0 leaves the decision to the driver.
extern signed char g_achUnixEAsOverrides[26];
}

namespace {

constexpr int kENOENT = 2, kE2BIG = 7, kENOTDIR = 20, kEINVAL = 22;
// The library's numbering of the pathconf names.
enum { kLinkMax = 1, kNameMax = 4, kPathMax = 5, kPipeBuf = 6, kVDisable = 9, kFileSizeBits = 12, kRecIncr = 14,
       kRecMin = 16, kSymlinkMax = 18, kCapPresent = 61 };

class FsInfoTest : public ::testing::Test {
protected:
    // Four letters lead to the same host folder, so the drives differ in nothing but the driver's
    // name. Numbers count from A as 1, for example 8 for H.
    void SetUp() override
    {
        char sz[4096];
        ASSERT_NE(getcwd(sz, sizeof(sz)), nullptr);
        folder_ = sz;
        fclose(fopen("file", "w"));     // the path the pathconf cases resolve
        ASSERT_EQ(os2SetDrive(8, folder_.c_str(), "HPFS"), NO_ERROR);   // H:
        ASSERT_EQ(os2SetDrive(6, folder_.c_str(), "FAT"), NO_ERROR);    // F:
        ASSERT_EQ(os2SetDrive(12, folder_.c_str(), "LAN"), NO_ERROR);   // L:
        ASSERT_EQ(os2SetDrive(18, folder_.c_str(), "RAMFS"), NO_ERROR); // R:
    }
    std::string folder_;
};

long conf(const char *pszPath, int iName)
{
    // The odd start value exposes a call that reports success without storing a result: the
    // comparison would then show -7.
    long l = -7;
    EXPECT_EQ(__libc_Back_fsPathConf(pszPath, iName, &l), 0) << pszPath << " " << iName;
    return l;
}

TEST_F(FsInfoTest, PathconfByDriver)
{
    // The numbers follow the order of the fields, from name to symlink. FAT's 12 is the length of
    // an 8.3 name, 8 + 1 + 3. The share has values of its own, such as 14 for a name and 32 file
    // size bits.
    struct Case {
        const char *path;
        long name, path_max, link, bits, pipe, xfer_min, xfer_incr, symlink;
    } cases[] = {
        {"H:/file", 256, 260, 1, 64, 512, 4096, 4096, 260},
        {"F:/file", 12, 260, 1, 64, 512, 4096, 4096, 260},
        {"L:/file", 256, 260, 1, 64, 512, 512, 512, 260},
        {"R:/file", 256, 260, 1, 64, 512, 4096, 4096, 260},
        {"//server/share", 14, 260, 1, 32, 512, 512, 512, 255},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(conf(c.path, kNameMax), c.name) << c.path;
        EXPECT_EQ(conf(c.path, kPathMax), c.path_max) << c.path;
        EXPECT_EQ(conf(c.path, kLinkMax), c.link) << c.path;
        EXPECT_EQ(conf(c.path, kFileSizeBits), c.bits) << c.path;
        EXPECT_EQ(conf(c.path, kPipeBuf), c.pipe) << c.path;
        EXPECT_EQ(conf(c.path, kRecMin), c.xfer_min) << c.path;
        EXPECT_EQ(conf(c.path, kRecIncr), c.xfer_incr) << c.path;
        EXPECT_EQ(conf(c.path, kSymlinkMax), c.symlink) << c.path;
        EXPECT_EQ(conf(c.path, kVDisable), 255) << c.path;
        EXPECT_EQ(conf(c.path, kCapPresent), 0) << c.path;
    }
    // These numbers lie outside the known names or in gaps between them. An unknown name gives
    // EINVAL even with a null object, so the name decides the result whether or not there is an
    // object.
    for (int iName : {0, 11, 13, 19, 60, 64, 100}) {
        long l = -7;
        EXPECT_EQ(__libc_Back_fsPathConf("H:/file", iName, &l), -kEINVAL) << iName;
        EXPECT_EQ(__libc_back_fsInfoPathConf(nullptr, iName, &l), -kEINVAL) << iName;
    }
    long l = 1;
    // The file is found in spite of the upper-case name, and the slash at the end then demands a
    // directory. Hence ENOTDIR, where a name that was not found gives ENOENT.
    EXPECT_EQ(__libc_Back_fsPathConf("h:/FILE/", kNameMax, &l), -kENOTDIR) << "the path is resolved";
    EXPECT_EQ(__libc_Back_fsPathConf("H:/missing", kNameMax, &l), -kENOENT);
}

TEST_F(FsInfoTest, DriversDecideUnixAttributesAndTheOverrideWins)
{
    // The answer depends on the drive and not on the file: no file x is created for these calls.
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("H:/x"), 1);
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("F:/x"), 1);
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("L:/x"), 0);
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("R:/x"), 0);
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("//server/share"), 0);
    // Each override is set against its driver's own answer, HPFS from 1 to 0 and RAMFS from 0 to
    // 1, so both directions are covered.
    g_achUnixEAsOverrides['H' - 'A'] = -1;
    g_achUnixEAsOverrides['R' - 'A'] = 1;
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("H:/x"), 0);
    EXPECT_EQ(__libc_back_fsInfoSupportUnixEAs("R:/x"), 1);
    // The table is shared by the whole process; entries left here would change the answers in
    // later tests.
    g_achUnixEAsOverrides['H' - 'A'] = g_achUnixEAsOverrides['R' - 'A'] = 0;
}

TEST_F(FsInfoTest, AnObjectIsReadAgainAfterItsLastReference)
{
    FsInfo *p = __libc_back_fsInfoObjByPath("H:/a");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->szName), "HPFS");
    EXPECT_EQ(std::string(p->szMountpoint), "H:");
    // A drive's device number is 'V' in the high byte and the letter in the low one, 0x5648 for
    // H:.
    EXPECT_EQ(p->Dev, unsigned('V' << 8 | 'H'));
    EXPECT_EQ(__libc_back_fsInfoObjByDev('V' << 8 | 'H'), p);
    // The lookups by path and by device took one reference each. An exact 2 also requires that
    // earlier calls in this process have given back theirs on H:.
    EXPECT_EQ(p->cRefs, 2);
    // Held: a change of the drive's driver is not seen.
    ASSERT_EQ(os2SetDrive(8, folder_.c_str(), "JFS"), NO_ERROR);
    // The count stays at 2 through this call, which is why two releases bring it to 0.
    EXPECT_EQ(__libc_back_fsInfoObjByPathCached("H:/b", p), p);
    EXPECT_EQ(std::string(p->szName), "HPFS");
    __libc_back_fsInfoObjRelease(p);
    __libc_back_fsInfoObjRelease(p);
    // The object is read after its last release and expected at the same address later, so it must
    // stay in place and not be freed.
    EXPECT_EQ(p->cRefs, 0);
    FsInfo *pAgain = __libc_back_fsInfoObjByPath("H:/a");
    EXPECT_EQ(pAgain, p);
    EXPECT_EQ(std::string(p->szName), "JFS");
    // The cached form gives the other drive's object and drops this one.
    FsInfo *pF = __libc_back_fsInfoObjByPathCached("F:/x", pAgain);
    EXPECT_EQ(std::string(pF->szName), "FAT");
    // The call above gave up the reference held through pAgain. Releasing it here as well would be
    // one release too many.
    EXPECT_EQ(p->cRefs, 0);
    __libc_back_fsInfoObjRelease(pF);
    __libc_back_fsInfoObjRelease(nullptr);
}

TEST_F(FsInfoTest, DevicesPipesAndEmptyDrivesHaveNoObjectOrDefaults)
{
    // None of these numbers has 'V' in the high byte, so none of them names a drive.
    for (unsigned Dev : {0x6300u, 0x6301u, 0x6302u, 0x6304u, 0x6308u, 0x7000u, 0u, unsigned('U' << 8)})
        EXPECT_EQ(__libc_back_fsInfoObjByDev(Dev), nullptr) << std::hex << Dev;
    EXPECT_EQ(__libc_back_fsInfoObjByPath("\\\\server\\share"), nullptr);
    // A letter with nothing behind it keeps the defaults.
    FsInfo *p = __libc_back_fsInfoObjByPath("Q:/x");
    // Unlike a share, an unused letter does get an object. Its empty name is what tells that no
    // driver was found.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->szName), "");
    EXPECT_EQ(p->cchMaxName, 256);
    __libc_back_fsInfoObjRelease(p);
}

TEST_F(FsInfoTest, FilesysNamesTheDriver)
{
    char szName[16];
    EXPECT_EQ(_filesys("F:", szName, sizeof(szName)), 0);
    EXPECT_EQ(std::string(szName), "FAT");
    // "FAT" needs four bytes with its terminator: 3 fails and 4 fits. This call reports -1 and
    // sets errno, where the __libc_Back calls return the negated number.
    EXPECT_EQ(_filesys("F:", szName, 3), -1);
    EXPECT_EQ(*_errno(), kE2BIG);
    EXPECT_EQ(_filesys("F:", szName, 4), 0);
    EXPECT_EQ(_filesys("\\DEV\\NUL", szName, sizeof(szName)), -1);
    EXPECT_EQ(*_errno(), kEINVAL);
}

}  // namespace
