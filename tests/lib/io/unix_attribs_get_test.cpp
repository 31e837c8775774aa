// Reading and writing the Unix attributes: the reader's table over files
// whose attributes are written through the platform, the mode reader, the
// list writer, the record bounds on crafted lists, and files created and
// held open by another program.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../../lib/sys/fs_ea_records.h"
#include "corvx0_files.h"
#include "ea_drive_test.h"

extern "C" {
// Handle and path are alternatives: -1 goes with a path, a null path with an open handle. The two
// readers and the resolver return 0 or a negative errno; the writer returns an OS/2 error code.
int __libc_back_fsUnixAttribsGet(int hFile, const char *pszNativePath, LibcStat *pStat);
int __libc_back_fsUnixAttribsGetMode(int hFile, const char *pszNativePath, unsigned *pMode);
unsigned __libc_back_fsNativeSetEAs(int hNative, const char *pszNativePath, const FEA2LIST *pEAs, EAOP2 *pEaOp2);
unsigned __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, unsigned long long *pInode);
int __libc_back_fsResolve(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree);
}

namespace {

// The library's own errno numbers, which can differ from the host's: ENOTSUP is 95 on Linux.
constexpr int kENOENT = 2, kENOTSUP = 45;

// An FEA2LIST built record by record, each on a 4-byte boundary.
class FeaList {
public:
    FeaList() : bytes_{4, 0, 0, 0} {}
    // A record is an 8-byte header (offset of the next, flags, name length, value length), the
    // name with its NUL, then the value. "MODE" with 4 data bytes takes 8 + 5 + 8 = 21 bytes,
    // padded to 24. The name must fit a one-byte length, and the data plus 4 a two-byte one.
    FeaList &add(const std::string &name, unsigned short usType, const std::string &data)
    {
        // The offset runs from the start of the previous record, padding included. The newest
        // record keeps the 0 that resize filled in, which marks the end of the list.
        if (last_ != size_t(-1)) {
            unsigned next = unsigned(bytes_.size() - last_);
            memcpy(&bytes_[last_], &next, 4);
        }
        last_ = bytes_.size();
        unsigned short cbValue = (unsigned short)(4 + data.size()), cbData = (unsigned short)data.size();
        size_t at = bytes_.size();
        bytes_.resize(at + 8 + name.size() + 1 + cbValue, 0);
        bytes_[at + 5] = (unsigned char)name.size();
        memcpy(&bytes_[at + 6], &cbValue, 2);
        memcpy(&bytes_[at + 8], name.c_str(), name.size() + 1);
        unsigned char *pb = &bytes_[at + 8 + name.size() + 1];
        memcpy(pb, &usType, 2);
        memcpy(pb + 2, &cbData, 2);
        memcpy(pb + 4, data.data(), data.size());
        bytes_.resize((bytes_.size() + 3) & ~size_t(3), 0);
        // The padding counts in cbList: a first record of 21 bytes ends at 25, and cbList becomes
        // 28. Writing it on each add keeps the list complete at every step.
        unsigned cbList = unsigned(bytes_.size());
        memcpy(&bytes_[0], &cbList, 4);
        return *this;
    }
    FeaList &u32(const std::string &name, unsigned u)
    {
        return add(name, EAT_BINARY, std::string(reinterpret_cast<const char *>(&u), 4));
    }
    // Points into the vector, so a later add may leave it dangling.
    const FEA2LIST *list() const { return reinterpret_cast<const FEA2LIST *>(bytes_.data()); }
    std::vector<unsigned char> &bytes() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    size_t last_ = size_t(-1);
};

class UnixAttribs : public EaDriveTest {
protected:
    // A file R:/name with the list's attributes.
    std::string file(const std::string &name, const FeaList *pList = nullptr)
    {
        // The stream is a temporary and closes the file at the end of the statement, before the
        // attributes are set by path.
        std::ofstream(host_ + "/" + name) << "x";
        std::string path = "R:/" + name;
        if (pList) {
            EAOP2 op;
            EXPECT_EQ(__libc_back_fsNativeSetEAs(-1, path.c_str(), pList->list(), &op), NO_ERROR) << name;
        }
        return path;
    }
};

// What the caller filled in before reading the attributes.
LibcStat callersStat()
{
    // A regular file with an owner and group that no case writes. Fields without a valid attribute
    // must come back with these values, so a uid of 7 shows that none was taken from the file.
    LibcStat st;
    memset(&st, 0, sizeof(st));
    st.st_mode = 0100666;
    st.st_uid = 7;
    st.st_gid = 9;
    return st;
}

unsigned long long derivedInode(const std::string &path)
{
    unsigned long long ino = 0;
    __libc_back_fsPathCalcInodeAndDev(path.c_str(), &ino);
    return ino;
}

TEST_F(UnixAttribs, TheReaderTable)
{
    unsigned long long ino8 = 0x1122334455667788ULL;
    // A MODE whose type bits name no file type (0030000) is ignored whole. SYMLINK alone turns the
    // type into a link and keeps the permissions, 0100666 to 0120666; beside a valid MODE, MODE
    // decides. The numeric attributes need binary type and the right size: the 4-byte INO, the
    // ASCII UID and the 2-byte GID are passed over without an error.
    struct Case {
        const char *name;
        FeaList list;
        unsigned mode, uid, gid;
        bool derivedIno;
    } cases[] = {
        {"none", FeaList(), 0100666, 7, 9, true},
        {"mode", FeaList().u32("MODE", 0100644), 0100644, 7, 9, true},
        {"badmode", FeaList().u32("MODE", 0030644), 0100666, 7, 9, true},
        {"link", FeaList().add("SYMLINK", EAT_ASCII, "target"), 0120666, 7, 9, true},
        {"linkmode", FeaList().add("SYMLINK", EAT_ASCII, "t").u32("MODE", 0100600), 0100600, 7, 9, true},
        {"ino4", FeaList().u32("INO", 5), 0100666, 7, 9, true},
        {"uidascii", FeaList().add("UID", EAT_ASCII, "abcd"), 0100666, 7, 9, true},
        {"short", FeaList().add("GID", EAT_BINARY, "ab"), 0100666, 7, 9, true},
        {"all",
         FeaList().u32("UID", 100).u32("GID", 200).u32("MODE", 0040755).add(
             "INO", EAT_BINARY, std::string(reinterpret_cast<const char *>(&ino8), 8)),
         0040755, 100, 200, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, &c.list);
        LibcStat st = callersStat();
        ASSERT_EQ(__libc_back_fsUnixAttribsGet(-1, path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode, c.mode);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_ino, c.derivedIno ? derivedInode(path) : ino8);
        // The low byte is the drive letter: 0x52 is R here, and 0x4E is N in the test of drive N:.
        EXPECT_EQ(st.st_dev, 0x5652u);
    }
    // RDEV, GEN and FLAGS, and the reading by handle.
    FeaList rest;
    rest.u32("RDEV", 0x0102).u32("GEN", 3).u32("FLAGS", 0x20);
    std::string path = file("rest", &rest);
    HFILE h;
    ULONG ulAction;
    ASSERT_EQ(DosOpen(path.c_str(), &h, &ulAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    LibcStat st = callersStat();
    ASSERT_EQ(__libc_back_fsUnixAttribsGet(int(h), nullptr, &st), 0);
    EXPECT_EQ(st.st_rdev, 0x0102u);
    EXPECT_EQ(st.st_gen, 3u);
    EXPECT_EQ(st.st_flags, 0x20u);
    EXPECT_EQ(st.st_ino, 0u) << "no path, nothing derived";
    DosClose(h);

    LibcStat none = callersStat();
    EXPECT_EQ(__libc_back_fsUnixAttribsGet(-1, "R:/gone", &none), -kENOENT);
    EXPECT_EQ(none.st_mode, 0100666u) << "untouched on failure";
}

TEST_F(UnixAttribs, ADriveWithoutAttributes)
{
    // N: is the same host folder as R: with attributes switched off. The full reader treats that
    // like a file without attributes and succeeds, with the caller's values and the inode worked
    // out from the path.
    ASSERT_EQ(os2SetDrive(14, host_.c_str(), "HPFS"), NO_ERROR);      // N:
    ASSERT_EQ(os2SetDriveOptions(14, "noeas"), NO_ERROR);
    std::ofstream(host_ + "/plain") << "x";
    LibcStat st = callersStat();
    ASSERT_EQ(__libc_back_fsUnixAttribsGet(-1, "N:/plain", &st), 0);
    EXPECT_EQ(st.st_mode, 0100666u);
    EXPECT_EQ(st.st_uid, 7u);
    EXPECT_EQ(st.st_ino, derivedInode("N:/plain"));
    EXPECT_EQ(st.st_dev, 0x564Eu);
    unsigned mode = 1;
    // The mode reader has no caller's value to fall back on, so it fails and stores 0 over the 1.
    EXPECT_EQ(__libc_back_fsUnixAttribsGetMode(-1, "N:/plain", &mode), -kENOTSUP);
    EXPECT_EQ(mode, 0u);
}

TEST_F(UnixAttribs, TheModeReader)
{
    // Absent, wrong type, wrong size and impossible file type all give -ENOTSUP with mode 0.
    // "0644" in ASCII has the right 4 bytes but the wrong type; the 8-byte value is the reverse.
    struct Case {
        const char *name;
        FeaList list;
        int rc;
        unsigned mode;
    } cases[] = {
        {"none", FeaList(), -kENOTSUP, 0},
        {"mode", FeaList().u32("MODE", 0100644), 0, 0100644},
        {"badmode", FeaList().u32("MODE", 0030644), -kENOTSUP, 0},
        {"ascii", FeaList().add("MODE", EAT_ASCII, "0644"), -kENOTSUP, 0},
        {"long", FeaList().add("MODE", EAT_BINARY, "12345678"), -kENOTSUP, 0},
        {"other", FeaList().u32("UID", 5), -kENOTSUP, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, &c.list);
        unsigned mode = 1;
        EXPECT_EQ(__libc_back_fsUnixAttribsGetMode(-1, path.c_str(), &mode), c.rc);
        EXPECT_EQ(mode, c.mode);
    }
    unsigned mode = 1;
    EXPECT_EQ(__libc_back_fsUnixAttribsGetMode(-1, "R:/gone", &mode), -kENOENT);
}

TEST_F(UnixAttribs, TheWriterKeepsTheCallersListAndWritesByHandle)
{
    FeaList list;
    list.u32("MODE", 0100600).u32("UID", 42);
    // A copy to compare after the write: the caller's list must come back byte for byte, so that
    // it can be used again, as the last call here does.
    std::vector<unsigned char> before = list.bytes();
    std::string path = file("byhandle");
    HFILE h;
    ULONG ulAction;
    ASSERT_EQ(DosOpen(path.c_str(), &h, &ulAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    EAOP2 op;
    EXPECT_EQ(__libc_back_fsNativeSetEAs(int(h), nullptr, list.list(), &op), NO_ERROR);
    DosClose(h);
    EXPECT_EQ(list.bytes(), before);
    LibcStat st = callersStat();
    ASSERT_EQ(__libc_back_fsUnixAttribsGet(-1, path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, 0100600u);
    EXPECT_EQ(st.st_uid, 42u);
    EXPECT_EQ(__libc_back_fsNativeSetEAs(-1, "R:/gone/x", list.list(), &op), ULONG(ERROR_PATH_NOT_FOUND));
}

// A list with one record whose fields the cases change.
struct Crafted {
    // Aligned for the casts to FEA2LIST and FEA2. cbList and cbValue are stored as given and may
    // contradict the 64 bytes; the name is really copied and must fit.
    alignas(4) unsigned char ab[64];
    FEA2LIST *list() { return reinterpret_cast<FEA2LIST *>(ab); }
    FEA2 *first() { return reinterpret_cast<FEA2 *>(ab + 4); }
    Crafted(unsigned cbList, const char *name, unsigned short cbValue)
    {
        memset(ab, 0, sizeof(ab));
        list()->cbList = cbList;
        first()->cbName = (unsigned char)strlen(name);
        first()->cbValue = cbValue;
        strcpy(first()->szName, name);
    }
};

TEST(UnixAttribRecords, NoRecordIsReadOutsideTheList)
{
    // "MODE" with an 8-byte value: header 8, name 5, value 8 = 21 bytes at 4.
    EXPECT_NE(fsea::recordAt(Crafted(25, "MODE", 8).list(), 64, 4), nullptr);
    // A record's end is held against both cbList and the buffer size, and the smaller one counts:
    // 4 + 21 = 25 fits 25 but not 24. Further down, a value of 60 would end at 77, and a header at
    // 60 would need 68 of the 64 bytes.
    EXPECT_EQ(fsea::recordAt(Crafted(24, "MODE", 8).list(), 64, 4), nullptr) << "value past cbList";
    EXPECT_EQ(fsea::recordAt(Crafted(25, "MODE", 8).list(), 24, 4), nullptr) << "value past the buffer";
    EXPECT_EQ(fsea::recordAt(Crafted(64, "MODE", 60).list(), 64, 4), nullptr) << "cbValue past the end";
    EXPECT_EQ(fsea::recordAt(Crafted(64, "MODE", 8).list(), 64, 60), nullptr) << "header past the end";

    // An offset of 0 ends the list, and so does 9, which leads to no record but isn't flagged. 56
    // leads to 60, where an 8-byte header no longer fits in 64, and 0xFFFFFFF0 far past the end:
    // both are bad. 24 leads from 4 to 28, the one case that finds a record, and off moves just
    // then.
    struct Case {
        unsigned oNext;
        bool bad;
    } links[] = {{0, false}, {9, false}, {56, true}, {0xFFFFFFF0u, true}, {24, false}};
    for (const Case &c : links) {
        Crafted cr(64, "MODE", 8);
        cr.first()->oNextEntryOffset = c.oNext;
        // A second record at 28, inside the list.
        auto *second = reinterpret_cast<FEA2 *>(cr.ab + 28);
        second->cbName = 3;
        second->cbValue = 8;
        strcpy(second->szName, "UID");
        unsigned off = 4;
        bool fBad = false;
        const FEA2 *next = fsea::nextRecord(cr.list(), 64, &off, cr.first(), &fBad);
        EXPECT_EQ(fBad, c.bad) << c.oNext;
        EXPECT_EQ(next != nullptr, c.oNext == 24) << c.oNext;
        EXPECT_EQ(off, c.oNext == 24 ? 28u : 4u) << c.oNext;
    }

    // The SYMLINK value: type, data length inside the value, a first byte.
    struct LinkCase {
        // A value of 0 bytes counts as no link, but 3 bytes can't hold the type and length words,
        // and 4 leave an empty target: both are bad. So are a data length of 2 with one byte
        // present, a type other than ASCII, and a target starting with NUL.
        unsigned short cbValue, usType, cbData;
        const char *data;
        fsea::Link link;
    } cases[] = {
        {5, EAT_ASCII, 1, "a", fsea::Link::Target},
        {0, EAT_ASCII, 0, "", fsea::Link::None},
        {4, EAT_ASCII, 0, "", fsea::Link::Bad},
        {5, EAT_BINARY, 1, "a", fsea::Link::Bad},
        {5, EAT_ASCII, 2, "a", fsea::Link::Bad},
        {5, EAT_ASCII, 1, "\0", fsea::Link::Bad},
        {3, EAT_ASCII, 0, "", fsea::Link::Bad},
    };
    for (const LinkCase &c : cases) {
        Crafted cr(64, "SYMLINK", c.cbValue);
        // 4 for the list's length, 8 for the record header, 8 for "SYMLINK" with its NUL. For the
        // "\0" case strlen copies nothing below, and the zero byte comes from Crafted's memset.
        unsigned char *pb = cr.ab + 4 + 8 + 8;
        memcpy(pb, &c.usType, 2);
        memcpy(pb + 2, &c.cbData, 2);
        memcpy(pb + 4, c.data, strlen(c.data));
        fsea::LinkValue v;
        EXPECT_EQ(fsea::symlinkOf(cr.list(), 64, &v), c.link) << c.cbValue << " " << c.cbData;
    }
    // The first record header ends at 4 + 8 = 12, so 9 bytes hold no record at all: that is None,
    // not Bad.
    Crafted small(9, "SYMLINK", 5);
    fsea::LinkValue v;
    EXPECT_EQ(fsea::symlinkOf(small.list(), 64, &v), fsea::Link::None) << "a list of 9 bytes";
}

TEST_F(UnixAttribs, AnotherProgramsFileAndOneHeldOpen)
{
    os2test::ChildRun r = os2test::runChild("unix_attribs_calls", "create R:/made");
    ASSERT_EQ(os2test::field(r.out, "created"), "00000000") << r.out << r.err;
    LibcStat st = callersStat();
    ASSERT_EQ(__libc_back_fsUnixAttribsGet(-1, "R:/made", &st), 0);
    EXPECT_EQ(st.st_uid, os2test::hexField(r.out, "uid"));
    EXPECT_EQ(st.st_gid, os2test::hexField(r.out, "gid"));
    EXPECT_EQ(st.st_mode, 0100640u);
    EXPECT_EQ(st.st_mode, os2test::hexField(r.out, "mode"));
    // The child prints the 64-bit number as two 32-bit halves, joined here with the high one
    // shifted up by 32.
    EXPECT_EQ(st.st_ino,
              (static_cast<unsigned long long>(os2test::hexField(r.out, "inohi")) << 32) | os2test::hexField(r.out, "inolo"));

    // Held open denying reading and writing: the attributes still show.
    {
        // Lives in this block, so this hold ends before the link part begins.
        FileHolder holder("R:/made");
        ASSERT_TRUE(holder.held()) << holder.line();
        LibcStat held = callersStat();
        EXPECT_EQ(__libc_back_fsUnixAttribsGet(-1, "R:/made", &held), 0);
        EXPECT_EQ(held.st_ino, st.st_ino);
        EXPECT_EQ(held.st_uid, st.st_uid);
        EXPECT_EQ(held.st_mode, 0100640u);
        unsigned mode = 0;
        EXPECT_EQ(__libc_back_fsUnixAttribsGetMode(-1, "R:/made", &mode), 0);
        EXPECT_EQ(mode, 0100640u);
        // A path write is refused while the holder denies writers.
        FeaList list;
        list.u32("GEN", 1);
        EAOP2 op;
        EXPECT_EQ(__libc_back_fsNativeSetEAs(-1, "R:/made", list.list(), &op), ULONG(ERROR_SHARING_VIOLATION));
    }

    // A symbolic link held the same way is still followed.
    FeaList link;
    // The target is relative and resolves against the link's folder, giving R:/made. The path
    // below comes in another case, r:/HELDLINK, and must still find the link, whose attribute has
    // to be readable while the holder has the file open.
    link.add("SYMLINK", EAT_ASCII, "made");
    file("heldlink", &link);
    FileHolder holder("R:/heldlink");
    ASSERT_TRUE(holder.held()) << holder.line();
    char sz[260];
    EXPECT_EQ(__libc_back_fsResolve("r:/HELDLINK", 0x91, sz, nullptr), 0);
    EXPECT_STREQ(sz, "R:/made");
}

}  // namespace
