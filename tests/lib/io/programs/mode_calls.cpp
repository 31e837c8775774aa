// chmod and chown with their l and f forms, each group of checks chosen by
// the first word of the command tail; the exit status is the number of
// failed checks.
//   mode     the permission bits, the read-only attribute and MODE
//   owner    UID and GID
//   lan      L:, a drive without Unix attributes
//   rights   as uid 100: only the owner changes a mode or gives a group
//   kinds    the f forms on pipes, sockets, devices and files
//   times    utimes, lutimes, futimes and utime
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ea.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <utime.h>
#include <unistd.h>
#include <os2.h>
#include <os2/tcpip.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/tcpip.h>

#include "../../str/programs/checks.h"

namespace {

// Leaves the named file empty, whether or not it existed, so a rerun starts from the same state.
// The returned handle is open, and the caller has to close it.
HFILE createFile(const char *pszName)
{
    HFILE h = 0;
    ULONG ulAction = 0;
    CHECK_EQ_IN(DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
                0, pszName);
    return h;
}

// Asks the file system directly instead of going through stat, so a check sees the attribute bits
// that chmod really stored. If the query fails, the check is counted and the result is 0.
ULONG attrOf(const char *pszName)
{
    FILESTATUS3 fs = {};
    CHECK_EQ_IN(DosQueryPathInfo(pszName, FIL_STANDARD, &fs, sizeof(fs)), 0, pszName);
    return fs.attrFile;
}

// A 32-bit binary attribute: its value, or -1 when absent; *pfFlags its
// fEA byte.
long binaryEA(const char *pszPath, const char *pszName, int *pfFlags = nullptr)
{
    struct _ea ea;
    // A failed read and an attribute of size 0 both count as absent, and *pfFlags then keeps its
    // old value.
    if (_ea_get(&ea, pszPath, 0, pszName) != 0 || ea.size == 0)
        return -1;
    unsigned u = 0;
    // The value follows a four-byte header, a type word and a length word. The bytes FE FF 04 00
    // 24 81 00 00 give 0x8124, which is 0100444. An attribute of another size yields 0.
    if (ea.size == 8)
        memcpy(&u, static_cast<char *>(ea.value) + 4, 4);
    if (pfFlags)
        *pfFlags = ea.flags;
    _ea_free(&ea);
    return long(u);
}

// Plants a MODE behind chmod's back, with an fEA byte of 0. A critical flag found after a later
// chmod was therefore set by that chmod.
void putMode(const char *pszPath, unsigned uMode)
{
    unsigned char ab[8] = {0xFE, 0xFF, 4, 0};
    memcpy(ab + 4, &uMode, 4);
    struct _ea ea = {0, 8, ab};
    CHECK_EQ(_ea_put(&ea, pszPath, 0, "MODE"), 0);
}

// The steps build on each other: m.txt keeps its mode and attributes from one check to the next,
// so their order matters.
void checkMode()
{
    DosClose(createFile("m.txt"));
    CHECK_EQ(chmod("m.txt", 0444), 0);
    CHECK(attrOf("m.txt") & FILE_READONLY);
    CHECK_EQ(binaryEA("m.txt", "MODE"), 0100444);
    struct stat st;
    CHECK_EQ(stat("m.txt", &st), 0);
    CHECK_EQ(st.st_mode, 0100444);

    // The other attribute bits stay.
    CHECK_EQ(__chmod("m.txt", 1, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED), 0);
    // 0644 lets the owner write, so read-only must go while the other three bits set just before
    // survive.
    CHECK_EQ(chmod("m.txt", 0644), 0);
    CHECK_EQ(__chmod("m.txt", 0, 0), FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
    CHECK_EQ(binaryEA("m.txt", "MODE"), 0100644);

    // Type bits of the argument are ignored; without MODE the type is a
    // regular file or a folder.
    CHECK_EQ(chmod("m.txt", S_IFLNK | 0600), 0);
    CHECK_EQ(binaryEA("m.txt", "MODE"), 0100600);
    // Unlike the files, the folder isn't replaced: this check fails if "dir" already exists in the
    // working directory.
    CHECK_EQ(DosCreateDir("dir", nullptr), 0);
    // Putting an attribute of size 0 removes it, which forces chmod to work out the type from the
    // object itself.
    struct _ea none = {0, 0, nullptr};
    _ea_put(&none, "dir", 0, "MODE");
    CHECK_EQ(chmod("dir", 0750), 0);
    CHECK_EQ(binaryEA("dir", "MODE"), 040750);
    DosClose(createFile("bare.txt"));
    _ea_put(&none, "bare.txt", 0, "MODE");
    CHECK_EQ(chmod("bare.txt", 04711), 0);
    CHECK_EQ(binaryEA("bare.txt", "MODE"), 0104711);

    // A FIFO's and a device's MODE are critical; a file's is not.
    int fFlags = -1;
    CHECK_EQ(binaryEA("m.txt", "MODE", &fFlags), 0100600);
    CHECK_EQ(fFlags, 0);
    static const unsigned auTypes[] = {S_IFIFO, S_IFCHR};
    // On disk m.txt stays an ordinary file, and only MODE calls it a FIFO or a device. chmod must
    // keep that type and swap the permissions: S_IFIFO | 0644 becomes S_IFIFO | 0600.
    for (unsigned uType : auTypes) {
        putMode("m.txt", uType | 0644);
        CHECK_EQ(chmod("m.txt", 0600), 0);
        CHECK_EQ(binaryEA("m.txt", "MODE", &fFlags), long(uType | 0600));
        CHECK_EQ(fFlags, 0x80);
    }
    putMode("m.txt", S_IFREG | 0644);

    // By descriptor.
    const int fd = open("f.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0);
    CHECK_EQ(fchmod(fd, 0400), 0);
    CHECK(attrOf("f.txt") & FILE_READONLY);
    CHECK_EQ(binaryEA("f.txt", "MODE"), 0100400);
    // The descriptor was opened for writing before the file became read-only, and must still be
    // able to make it writable again.
    CHECK_EQ(fchmod(fd, 0600), 0);
    CHECK(!(attrOf("f.txt") & FILE_READONLY));
    close(fd);

    errno = 0;
    CHECK_EQ(chmod("missing.txt", 0600), -1);
    CHECK_EQ(errno, ENOENT);
    // The second argument is 0 to read the attributes and 1 to set them; 2 is neither and must be
    // refused.
    CHECK_EQ(__chmod("m.txt", 2, 0), -1);
}

void checkOwner()
{
    DosClose(createFile("o.txt"));
    struct _ea none = {0, 0, nullptr};
    _ea_put(&none, "o.txt", 0, "UID");
    _ea_put(&none, "o.txt", 0, "GID");
    // An id of -1 means "leave alone", so with both at -1 the call must not even create the
    // attributes.
    CHECK_EQ(lchown("o.txt", uid_t(-1), gid_t(-1)), 0);
    CHECK_EQ(binaryEA("o.txt", "UID"), -1);
    CHECK_EQ(binaryEA("o.txt", "GID"), -1);
    // Setting one id writes both: the absent GID appears as 0. A nonzero id is marked critical
    // (0x80) and a zero id is not.
    CHECK_EQ(lchown("o.txt", 100, gid_t(-1)), 0);
    int fFlags = -1;
    CHECK_EQ(binaryEA("o.txt", "UID", &fFlags), 100);
    CHECK_EQ(fFlags, 0x80);
    CHECK_EQ(binaryEA("o.txt", "GID", &fFlags), 0);
    CHECK_EQ(fFlags, 0);
    // Now the ids trade roles, which shows that the flag follows the new value: UID drops 0x80 as
    // it goes to 0, GID gains it as it becomes 7.
    CHECK_EQ(lchown("o.txt", 0, 7), 0);
    CHECK_EQ(binaryEA("o.txt", "UID", &fFlags), 0);
    CHECK_EQ(fFlags, 0);
    CHECK_EQ(binaryEA("o.txt", "GID", &fFlags), 7);
    CHECK_EQ(fFlags, 0x80);
    struct stat st;
    CHECK_EQ(stat("o.txt", &st), 0);
    CHECK(st.st_uid == 0 && st.st_gid == 7);

    const int fd = open("fo.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0);
    CHECK_EQ(fchown(fd, 5, 6), 0);
    CHECK_EQ(binaryEA("fo.txt", "UID"), 5);
    CHECK_EQ(binaryEA("fo.txt", "GID"), 6);
    close(fd);
    errno = 0;
    CHECK_EQ(lchown("missing.txt", 1, 1), -1);
    CHECK_EQ(errno, ENOENT);
}

// With nowhere to store ids or a mode, lchown still succeeds on an existing file but must report a
// missing one, and chmod comes down to the read-only attribute.
void checkLan()
{
    DosClose(createFile("L:\\lan.txt"));
    CHECK_EQ(lchown("L:/lan.txt", 100, 100), 0);
    errno = 0;
    CHECK_EQ(lchown("L:/missing.txt", 100, 100), -1);
    CHECK_EQ(errno, ENOENT);
    CHECK_EQ(chmod("L:/lan.txt", 0444), 0);
    CHECK(attrOf("L:\\lan.txt") & FILE_READONLY);
    CHECK_EQ(chmod("L:/lan.txt", 0644), 0);
    CHECK(!(attrOf("L:\\lan.txt") & FILE_READONLY));
    const int fd = open("L:/lanf.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0);
    CHECK_EQ(fchmod(fd, 0444), 0);
    CHECK(attrOf("L:\\lanf.txt") & FILE_READONLY);
    CHECK_EQ(fchmod(fd, 0644), 0);
    close(fd);
}

void checkRights()
{
    DosClose(createFile("root.txt"));
    DosClose(createFile("mine.txt"));
    // The ownership and group changes have to come before seteuid, because uid 100 may not make
    // them. The process never switches back.
    CHECK_EQ(lchown("mine.txt", 100, 0), 0);
    CHECK_EQ(setegid(50), 0);
    CHECK_EQ(seteuid(100), 0);
    errno = 0;
    CHECK_EQ(lchown("root.txt", 100, gid_t(-1)), -1);
    CHECK_EQ(errno, EPERM);
    errno = 0;
    CHECK_EQ(chmod("root.txt", 0600), -1);
    CHECK_EQ(errno, EPERM);
    // The file may have no MODE at all or one from its creation; either is fine as long as the
    // refused 0600 wasn't stored.
    CHECK(binaryEA("root.txt", "MODE") == -1 || (binaryEA("root.txt", "MODE") & 0777) != 0600);
    CHECK_EQ(chmod("mine.txt", 0600), 0);
    CHECK_EQ(binaryEA("mine.txt", "MODE"), 0100600);
    // The owner may give the file to group 50, the effective group, but not to 51, and may not
    // give the file away to another user.
    CHECK_EQ(lchown("mine.txt", uid_t(-1), 50), 0);
    CHECK_EQ(binaryEA("mine.txt", "GID"), 50);
    errno = 0;
    CHECK_EQ(lchown("mine.txt", uid_t(-1), 51), -1);
    CHECK_EQ(errno, EPERM);
    errno = 0;
    CHECK_EQ(lchown("mine.txt", 101, gid_t(-1)), -1);
    CHECK_EQ(errno, EPERM);
    CHECK_EQ(binaryEA("mine.txt", "UID"), 100);
}

void checkKinds()
{
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    int sv[2];
    CHECK_EQ(os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv), 0);
    int fdSocket = -1;
    // The socket comes from the native call, so it needs a library descriptor before fchmod and
    // fchown can be tried on it.
    CHECK(__libc_TcpipAllocFH44(sv[0], &fdSocket) != nullptr);
    const int afdRefused[] = {afd[0], fdSocket};
    for (int fd : afdRefused) {
        errno = 0;
        CHECK_EQ(fchmod(fd, 0600), -1);
        CHECK_EQ(errno, EINVAL);
        errno = 0;
        CHECK_EQ(fchown(fd, 1, 1), -1);
        CHECK_EQ(errno, EINVAL);
    }
    HFILE hNul = 0;
    ULONG ulAction;
    CHECK_EQ(DosOpen("NUL", &hNul, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                     OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
             0);
    // A device accepts both calls and reports success, unlike the pipe and the socket.
    CHECK_EQ(fchmod(int(hNul), 0600), 0);
    CHECK_EQ(fchown(int(hNul), 1, 1), 0);
    errno = 0;
    CHECK_EQ(fchmod(333, 0600), -1);
    CHECK_EQ(errno, EBADF);
}

time_t mtimeOf(const char *pszPath, time_t *ptAccess = nullptr)
{
    struct stat st = {};
    CHECK_EQ_IN(stat(pszPath, &st), 0, pszPath);
    if (ptAccess)
        *ptAccess = st.st_atimespec.tv_sec;
    return st.st_mtimespec.tv_sec;
}

void checkTimes()
{
    DosClose(createFile("t.txt"));
    // Odd seconds round down.
    struct timeval atv[2] = {{1000000001, 0}, {1100000003, 999999}};
    // Times are kept in steps of two seconds: 1000000001 becomes 1000000000, and 1100000003.999999
    // becomes 1100000002.
    CHECK_EQ(utimes("t.txt", atv), 0);
    time_t tAccess;
    CHECK_EQ(mtimeOf("t.txt", &tAccess), 1100000002);
    CHECK_EQ(tAccess, 1000000000);
    // Before 1980: the first of January 1980, local time.
    struct tm tm1980 = {};
    // tm_year counts from 1900, the month stays 0 for January, and tm_isdst of -1 lets mktime
    // decide about summer time.
    tm1980.tm_year = 80;
    tm1980.tm_mday = 1;
    tm1980.tm_isdst = -1;
    const time_t t1980 = mktime(&tm1980);
    atv[0] = {100, 0};
    atv[1] = {200, 0};
    CHECK_EQ(utimes("t.txt", atv), 0);
    CHECK_EQ(mtimeOf("t.txt"), t1980);
    // Now.
    CHECK_EQ(utimes("t.txt", nullptr), 0);
    // The clock is read after utimes, so the stored time can't be later. Rounding down and a
    // passing second explain the tolerance of 2.
    const long lNow = long(time(nullptr)), lStored = long(mtimeOf("t.txt"));
    CHECK(lStored <= lNow && lNow - lStored <= 2);
    struct utimbuf ub = {1200000000, 1300000000};
    CHECK_EQ(utime("t.txt", &ub), 0);
    CHECK_EQ(mtimeOf("t.txt", &tAccess), 1300000000);
    CHECK_EQ(tAccess, 1200000000);

    // Under a zone stat gives back the UTC seconds given.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // One time falls in winter and the other in summer, so applying a single offset to both would
    // put one of them 3600 seconds out.
    atv[0] = {1700000000, 0};
    atv[1] = {1690000000, 0};    // in summer time
    CHECK_EQ(utimes("t.txt", atv), 0);
    CHECK_EQ(mtimeOf("t.txt", &tAccess), 1690000000);
    CHECK_EQ(tAccess, 1700000000);

    // By descriptor and on the kinds without times.
    const int fd = open("ft.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0);
    CHECK_EQ(futimes(fd, atv), 0);
    CHECK_EQ(mtimeOf("ft.txt"), 1690000000);
    close(fd);
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    errno = 0;
    // Null times are valid for a file, so EINVAL here comes from the pipe.
    CHECK_EQ(futimes(afd[0], nullptr), -1);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK_EQ(utimes("missing.txt", nullptr), -1);
    CHECK_EQ(errno, ENOENT);
    CHECK_EQ(lutimes("t.txt", nullptr), 0);
}

}  // namespace

int main()
{
    // The groups share no file names, so none depends on another having run.
    static const CheckGroup aGroups[] = {
        {"mode", checkMode}, {"owner", checkOwner}, {"lan", checkLan}, {"rights", checkRights}, {"kinds", checkKinds},
        {"times", checkTimes},
    };
    return runGroup(aGroups);
}
