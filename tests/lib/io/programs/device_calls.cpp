// Device control, the terminal functions, positional and vector I/O and
// _trslash, each group of checks chosen by the first word of the command
// tail; the exit status is the number of failed checks.
//   terminal    the terminal requests on a console (a terminal on the
//               standard input), isatty, the handle types, the speeds,
//               ttyname
//   positional  pread and pwrite keep the position
//   vector      readv and writev, their limits and buffers
//   trslash     trailing separators, also under a double-byte code page
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

// An OS/2 handle, which the descriptor table adopts on first use.
int openNative(const char *pszName, ULONG fulOpen, ULONG fulMode)
{
    HFILE h = 0;
    ULONG ulAction = 0;
    APIRET rc = DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, fulOpen, OPEN_SHARE_DENYNONE | fulMode, nullptr);
    CHECK_EQ_IN(rc, 0, pszName);
    return int(h);
}

int openDevice(const char *pszName)
{
    return openNative(pszName, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE);
}

int openFile(const char *pszName)
{
    return openNative(pszName, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_READWRITE);
}

int handleType(int fd)
{
    int iType = -1;
    return ioctl(fd, FGETHTYPE, &iType) == 0 ? iType : -errno;
}

void checkTerminal()
{
    const int fdCon = 0;    // the driver puts a terminal there
    CHECK_EQ(isatty(fdCon), 1);
    CHECK_EQ(_isterm(fdCon), 1);
    const unsigned fFlags = __libc_FH(fdCon)->fFlags;
    struct termios t = {};
    errno = 0;
    CHECK_EQ(tcgetattr(fdCon, &t), -1);
    CHECK_EQ(errno, EINVAL);
    static const int aiOptions[] = {TCSANOW, TCSADRAIN, TCSAFLUSH};
    for (int iOption : aiOptions) {
        errno = 0;
        CHECK_EQ(tcsetattr(fdCon, iOption, &t), -1);
        CHECK_EQ(errno, EINVAL);
    }
    errno = 0;
    CHECK_EQ(tcsetattr(fdCon, 3, &t), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(__libc_FH(fdCon)->fFlags, fFlags);
    errno = 0;
    CHECK_EQ(tcflush(fdCon, TCIFLUSH), -1);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK_EQ(tcgetpgrp(fdCon), -1);
    CHECK_EQ(errno, ENOSYS);
    errno = 0;
    CHECK_EQ(tcsetpgrp(fdCon, 1), -1);
    CHECK_EQ(errno, ENOSYS);

    // The handle types.
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    CHECK_EQ(isatty(afd[0]), 0);
    HPIPE hpipe = 0;
    CHECK_EQ(DosCreateNPipe("\\PIPE\\DEVCALLS", &hpipe, NP_ACCESS_DUPLEX, NP_WAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | 1,
                            512, 512, 0),
             0);
    const struct {
        const char *pszCase;
        int fd;
        int iType;
    } aCases[] = {
        {"file", openFile("devcalls.tmp"), HT_FILE},
        {"pipe", afd[0], HT_UPIPE},
        {"named pipe", int(hpipe), HT_NPIPE},
        {"NUL", openDevice("NUL"), HT_DEV_NUL},
        {"console", fdCon, HT_DEV_CON},
        {"clock", openDevice("\\DEV\\CLOCK$"), HT_DEV_CLK},
    };
    for (const auto &c : aCases)
        CHECK_EQ_IN(handleType(c.fd), c.iType, c.pszCase);
    CHECK_EQ(__ioctl1(aCases[0].fd, 0), 0);
    CHECK_EQ(__ioctl1(fdCon, 0) & 0x80, 0x80);
    CHECK_EQ(__ioctl1(fdCon, 1), -1);
    CHECK_EQ(handleType(333), -EBADF);
    errno = 0;
    CHECK_EQ(isatty(333), 0);
    CHECK_EQ(errno, EBADF);
    int iArg = 0;
    errno = 0;
    CHECK_EQ(ioctl(aCases[0].fd, FIONREAD, &iArg), -1);
    CHECK_EQ(errno, EINVAL);

    // Speeds.
    struct termios s = {};
    s.c_cflag = CS8 | CREAD;
    CHECK_EQ(cfsetspeed(&s, B9600), 0);
    CHECK_EQ(cfgetispeed(&s), B9600);
    CHECK_EQ(cfgetospeed(&s), B9600);
    CHECK_EQ(s.c_cflag, CS8 | CREAD | B9600);
    CHECK_EQ(cfsetospeed(&s, B38400), 0);
    CHECK_EQ(cfgetispeed(&s), B38400);
    errno = 0;
    CHECK_EQ(cfsetspeed(&s, 16), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(cfsetispeed(&s, 16), -1);
    CHECK_EQ(s.c_cflag, CS8 | CREAD | B38400);

    // No terminal names.
    errno = 0;
    CHECK(ttyname(fdCon) == nullptr);
    CHECK_EQ(errno, ENOSYS);
    char ach[32] = "untouched";
    CHECK_EQ(__ttyname(fdCon, ach, sizeof(ach)), ENOSYS);
    CHECK(strcmp(ach, "untouched") == 0);

    int aiSize[2] = {-1, -1};
    _scrsize(aiSize);
    CHECK(aiSize[0] > 0 && aiSize[1] > 0);
}

void checkPositional()
{
    const int fd = openFile("positional.tmp");
    CHECK_EQ(write(fd, "0123456789", 10), 10);
    CHECK_EQ(lseek(fd, 3, SEEK_SET), 3);
    char ach[8] = {};
    CHECK_EQ(pread(fd, ach, 4, 5), 4);
    CHECK(memcmp(ach, "5678", 4) == 0);
    CHECK_EQ(lseek(fd, 0, SEEK_CUR), 3);
    CHECK_EQ(pwrite(fd, "ab", 2, 8), 2);
    CHECK_EQ(lseek(fd, 0, SEEK_CUR), 3);
    CHECK_EQ(pread(fd, ach, 8, 6), 4);
    CHECK(memcmp(ach, "67ab", 4) == 0);
    CHECK_EQ(pread(fd, ach, 8, 100), 0);
    CHECK_EQ(read(fd, ach, 2), 2);
    CHECK(memcmp(ach, "34", 2) == 0);
    // A pipe has no position.
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    errno = 0;
    CHECK_EQ(pread(afd[0], ach, 1, 0), -1);
    CHECK_EQ(errno, ESPIPE);
    // A failing transfer puts the position back and keeps its errno.
    const int fdRead = openNative("positional.tmp", OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY);
    CHECK_EQ(lseek(fdRead, 2, SEEK_SET), 2);
    errno = 0;
    CHECK_EQ(pwrite(fdRead, "x", 1, 0), -1);
    CHECK(errno == EBADF || errno == EACCES);
    CHECK_EQ(lseek(fdRead, 0, SEEK_CUR), 2);
}

void checkVector()
{
    const int fd = openFile("vector.tmp");
    static char achBig[8192];
    for (size_t i = 0; i < sizeof(achBig); i++)
        achBig[i] = char('a' + i % 26);
    char achA[3] = "AB", achB[5] = "CDEF";
    struct iovec aiov[3] = {{achA, 2}, {achB, 4}, {achBig, sizeof(achBig)}};
    CHECK_EQ(writev(fd, aiov, 3), 6 + 8192);
    CHECK_EQ(lseek(fd, 0, SEEK_SET), 0);

    // Through the stack buffer: a short read fills the first vectors and
    // part of the next.
    char achX[4] = {}, achY[4] = {}, achZ[8] = {};
    memset(achZ, '-', sizeof(achZ));
    struct iovec aiovRead[3] = {{achX, 4}, {achY, 4}, {achZ, 8}};
    const int fdShort = openFile("short.tmp");
    CHECK_EQ(write(fdShort, "0123456789", 10), 10);
    CHECK_EQ(lseek(fdShort, 0, SEEK_SET), 0);
    CHECK_EQ(readv(fdShort, aiovRead, 3), 10);
    CHECK(memcmp(achX, "0123", 4) == 0 && memcmp(achY, "4567", 4) == 0 && memcmp(achZ, "89------", 8) == 0);
    CHECK_EQ(readv(fdShort, aiovRead, 3), 0);

    // Through a heap buffer: one vector of 8 KiB.
    CHECK_EQ(lseek(fd, 6, SEEK_SET), 6);
    static char achBack[8192];
    struct iovec iovBig = {achBack, sizeof(achBack)};
    CHECK_EQ(readv(fd, &iovBig, 1), 8192);
    CHECK(memcmp(achBack, achBig, sizeof(achBig)) == 0);

    // Limits.
    struct iovec aiovMany[17];
    for (struct iovec &v : aiovMany)
        v = {achX, 1};
    static const int acBad[] = {0, -1, 17};
    for (int c : acBad) {
        errno = 0;
        CHECK_EQ_IN(readv(fd, aiovMany, c), -1, "readv");
        CHECK_EQ_IN(errno, EINVAL, "readv");
        errno = 0;
        CHECK_EQ_IN(writev(fd, aiovMany, c), -1, "writev");
        CHECK_EQ_IN(errno, EINVAL, "writev");
    }
    CHECK_EQ(lseek(fd, 0, SEEK_SET), 0);
    CHECK_EQ(readv(fd, aiovMany, 16), 16);
    // Lengths whose sum wraps at 2^32, or passes SSIZE_MAX.
    struct iovec aiovWrap[2] = {{achA, 0xFFFFFFF0U}, {achB, 0x20}};
    errno = 0;
    CHECK_EQ(writev(fd, aiovWrap, 2), -1);
    CHECK_EQ(errno, EINVAL);
    struct iovec aiovHuge[2] = {{achA, 0x7FFFFFFFU}, {achB, 1}};
    errno = 0;
    CHECK_EQ(readv(fd, aiovHuge, 2), -1);
    CHECK_EQ(errno, EINVAL);
    // No heap buffer that large.
    struct iovec iovTooBig = {achA, 0x7FFFFFF0U};
    errno = 0;
    CHECK_EQ(writev(fd, &iovTooBig, 1), -1);
    CHECK_EQ(errno, EINVAL);
}

void checkTrslash()
{
    const struct {
        const char *psz;
        int iMode;
        int iWant;
    } aCases[] = {
        {"a/", 1, 1},   {"a//", 1, 0},  {"C:/", 1, 0},  {"a\\", 1, 1},   {"/", 1, 0},  {"ab", 1, 0},
        {"C:", 0, 1},   {":", 0, 1},    {"/", 0, 1},    {"\\", 0, 1},    {"", 0, 0},   {"a", 0, 0},
        {"dir/", 0, 1}, {"a//", 0, 1},  {"a/", 2, 0},
    };
    for (const auto &c : aCases)
        CHECK_EQ_IN(_trslash(c.psz, strlen(c.psz), c.iMode), c.iWant, c.psz);

    // Under a double-byte code page 0x81 leads a character of two bytes,
    // so the 0x5C after it is its trail byte, no separator.
    unsigned char au2Saved[sizeof(__libc_GLocaleCtype.au2MBCSPrefixs)];
    memcpy(au2Saved, __libc_GLocaleCtype.au2MBCSPrefixs, sizeof(au2Saved));
    __libc_localeSetCharLength(__libc_GLocaleCtype.au2MBCSPrefixs, 0x81, 2);
    CHECK_EQ(_trslash("\x81\x5C", 2, 1), 0);
    CHECK_EQ(_trslash("a\x81\x5C", 3, 0), 0);
    CHECK_EQ(_trslash("\x81\x5C/", 3, 1), 1);
    CHECK_EQ(_trslash("\x81\x5C\x81\x5C/", 5, 0), 1);
    memcpy(__libc_GLocaleCtype.au2MBCSPrefixs, au2Saved, sizeof(au2Saved));
    CHECK_EQ(_trslash("\x81\x5C", 2, 1), 1);
}

}  // namespace

int main()
{
    static const CheckGroup aGroups[] = {
        {"terminal", checkTerminal},
        {"positional", checkPositional},
        {"vector", checkVector},
        {"trslash", checkTrslash},
    };
    return runGroup(aGroups);
}
