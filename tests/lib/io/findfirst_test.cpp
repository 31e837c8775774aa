// The thread's directory search over a folder on R:, umask, the file time
// conversion and _getname, in this process.
#include <os2.h>
#include <string.h>

#include <fstream>
#include <set>
#include <string>

#include "ea_drive_test.h"

extern "C" {
// The buffer the search calls fill. It is laid out by hand, so its offsets must match what
// __findfirst and __findnext write.
struct Find {
    long long cbFile;
    unsigned short time, date;
    unsigned char attr;
    char szName[257];
    unsigned long long ino;
};
// The name ends at byte 13 + 257 = 270, and two bytes of padding put ino at 272.
static_assert(sizeof(Find) == 280 && offsetof(Find, ino) == 272);
int __findfirst(const char *pszName, int attr, Find *fp);
int __findnext(Find *fp);
void __libc_back_timeUnix2FileTime(long Time, unsigned short *pTime, unsigned short *pDate);
unsigned libc_umask(unsigned) __asm__("_std_umask");
char *_getname(const char *pszPath);
int *_errno(void);
}

namespace {

constexpr int kENOENT = 2, kEINVAL = 22;

class FindFirst : public EaDriveTest {};

// Names e100 to e159 are four bytes long and each file holds its own name, which is why every
// match must report a size of 4. The file "other" must stay out of the result.
TEST_F(FindFirst, ListsEveryMatchOverRefillsAndCloses)
{
    ASSERT_EQ(mkdir((host_ + "/dir").c_str(), 0777), 0);
    std::set<std::string> expected;
    for (int i = 0; i < 60; i++) {
        std::string name = "e" + std::to_string(100 + i);
        std::ofstream(host_ + "/dir/" + name) << name;
        expected.insert(name);
    }
    std::ofstream(host_ + "/dir/other") << "x";
    std::set<std::string> found;
    Find f;
    int rc = __findfirst("r:/DIR/e*", 0x37, &f);
    while (rc == 0) {
        found.insert(f.szName);
        EXPECT_EQ(f.cbFile, 4);
        EXPECT_EQ(f.attr & 0x80, 0);
        rc = __findnext(&f);
    }
    // Running out of matches is ENOENT, while a further call without an open search is EINVAL, so
    // a caller can tell the two apart.
    EXPECT_EQ(*_errno(), kENOENT);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(__findnext(&f), -1) << "the search is closed at its end";
    EXPECT_EQ(*_errno(), kEINVAL);
    EXPECT_EQ(__findfirst("R:/missing/*", 0x37, &f), -1);
    EXPECT_EQ(*_errno(), kENOENT);
    EXPECT_EQ(__findfirst("R:/dir/none*", 0x37, &f), -1);
    EXPECT_EQ(*_errno(), kENOENT);
}

TEST_F(FindFirst, ALinkEntryAndAnotherThreadsSearch)
{
    std::ofstream(host_ + "/lnk") << "target";
    // The SYMLINK attribute alone turns this ordinary file into a link entry, which shows as bit
    // 0x80 in attr.
    ASSERT_EQ(eadrive::setAttribute("R:/lnk", "SYMLINK", EAT_ASCII, "target"), NO_ERROR);
    std::ofstream(host_ + "/plain") << "p";
    Find f;
    ASSERT_EQ(__findfirst("R:/lnk", 0x37, &f), 0);
    EXPECT_STREQ(f.szName, "lnk");
    EXPECT_EQ(f.attr & 0x80, 0x80);
    EXPECT_NE(f.ino, 0u);
    ASSERT_EQ(__findfirst("R:/pl*", 0x37, &f), 0) << "a new search closes the last";
    EXPECT_EQ(f.attr & 0x80, 0);
    EXPECT_EQ(f.ino, 0u) << "no attributes, no number";

    // A thread of its own has no search, while this one has.
    struct Result {
        // The thread writes here through a pointer passed as a ULONG, so r must outlive the thread
        // and may be read only after the wait.
        int rc, err;
    } r{0, 0};
    TID tid;
    ASSERT_EQ(DosCreateThread(
                  &tid,
                  [](ULONG ul) {
                      auto *p = reinterpret_cast<Result *>(ul);
                      Find g;
                      p->rc = __findnext(&g);
                      p->err = *_errno();
                  },
                  ULONG(&r), 0, 65536),
              NO_ERROR);
    APIRET rc = DosWaitThread(&tid, DCWW_WAIT);     // or it has ended already
    ASSERT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, kEINVAL);
}

TEST(FindFirstCalls, UmaskFileTimesAndNames)
{
    // Only the permission bits are kept: 07777 reads back as 0777. The second call also restores
    // the old mask.
    unsigned uOld = libc_umask(07777);
    EXPECT_EQ(libc_umask(uOld), 0777u);

    unsigned short t = 1, d = 1;
    // Dates before 1980 can't be expressed, so the result is clamped to 1980-01-01 00:00: year
    // field 0, month 1, day 1.
    __libc_back_timeUnix2FileTime(157766400, &t, &d);     // 1975-01-01
    EXPECT_EQ(t, 0);
    EXPECT_EQ(d, 1 | 1 << 5);
    __libc_back_timeUnix2FileTime(978307199, &t, &d);     // 2000-12-31 23:59:59 UTC
    // The year counts from 1980, so 2000 is 20. Seconds are stored in steps of two, so 59 becomes
    // 29.
    EXPECT_EQ(d, 31 | 12 << 5 | 20 << 9);
    EXPECT_EQ(t, 29 | 59 << 5 | 23 << 11);

    const char *p = "C:/dir\\sub/name.txt";
    // The name starts after the last slash, backslash or drive colon; without any of them it is
    // the whole string.
    EXPECT_EQ(_getname(p), p + 11);
    const char *q = "D:name";
    EXPECT_EQ(_getname(q), q + 2);
    const char *r = "plain";
    EXPECT_EQ(_getname(r), r);
}

}  // namespace
