// The 16-bit keyboard and video entries KbdCharIn, KbdGetStatus,
// KbdSetStatus (KBDCALLS 4, 10, 11) and VioGetMode (VIOCALLS 21) over the
// host terminal.
//
// The keyboard mode is the process's setting, and KbdSetStatus gives it to
// the terminal at once, so that keys typed between two reads are taken in
// that mode too: ASCII mode is the terminal's line mode with its signal
// keys (Ctrl-C raises a signal) and echo as asked; binary mode is raw input
// without signals or echo. KbdCharIn reads one key without echo, in either
// mode; escape sequences of the cursor and function keys come back as
// extended keys with their scan codes. The terminal gets its own settings
// back when the process ends.
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/kbd_vio.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

#include "async_events.h"
#include "entries16.h"
#include "processstate.h"
#include "layout.h"

namespace os2 {

namespace {


USHORT gKbdMask = KEYBOARD_ASCII_MODE | KEYBOARD_ECHO_ON;
pthread_mutex_t gKbdLock = PTHREAD_MUTEX_INITIALIZER;   // the mode and the terminal's settings
pthread_mutex_t gReadLock = PTHREAD_MUTEX_INITIALIZER;  // one reader of keys at a time
int gModeFd = -1;                 // the terminal whose settings were changed
struct termios gOriginal;         // its settings before

// The keyboard's terminal: standard input when it is one, else the
// controlling terminal; -1 when there is none.
int keyboardFd()
{
    if (isatty(0))
        return 0;
    static int fd = -2;
    if (fd == -2) {
        int t = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        fd = t >= 0 && dup2(t, kKeyboardFd) == kKeyboardFd ? kKeyboardFd : -1;
        if (t >= 0)
            close(t);
        if (fd >= 0)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
}

void restoreTerminal()
{
    if (gModeFd >= 0)
        tcsetattr(gModeFd, TCSANOW, &gOriginal);
}

// Gives the keyboard mode to the terminal. Lock held.
void applyModeLocked(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return;
    if (gModeFd < 0) {
        gOriginal = t;
        gModeFd = fd;
        registerProcessEndRoutine(restoreTerminal);
    }
    if (gKbdMask & KEYBOARD_BINARY_MODE) {
        t.c_lflag &= ~tcflag_t(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
        t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        const tcflag_t lineBits = ICANON | ISIG | IEXTEN;
        const tcflag_t inputBits = ICRNL | INLCR | IGNCR | IXON;
        t.c_lflag = (t.c_lflag & ~lineBits) | (gOriginal.c_lflag & lineBits) | ICANON | ISIG;
        t.c_iflag = (t.c_iflag & ~inputBits) | (gOriginal.c_iflag & inputBits);
        t.c_cc[VMIN] = gOriginal.c_cc[VMIN];
        t.c_cc[VTIME] = gOriginal.c_cc[VTIME];
        if (gKbdMask & KEYBOARD_ECHO_ON)
            t.c_lflag |= ECHO;
        else
            t.c_lflag &= ~tcflag_t(ECHO | ECHONL);
    }
    tcsetattr(fd, TCSANOW, &t);
}

struct KeyCode {
    const char *sequence;   // after ESC
    UCHAR       ch;         // 0xE0 for the grey keys, 0 for the function keys
    UCHAR       scan;
};
const KeyCode kKeys[] = {
    {"[A", 0xE0, 0x48}, {"[B", 0xE0, 0x50}, {"[C", 0xE0, 0x4D}, {"[D", 0xE0, 0x4B},
    {"[H", 0xE0, 0x47}, {"[F", 0xE0, 0x4F}, {"OH", 0xE0, 0x47}, {"OF", 0xE0, 0x4F},
    {"[1~", 0xE0, 0x47}, {"[2~", 0xE0, 0x52}, {"[3~", 0xE0, 0x53}, {"[4~", 0xE0, 0x4F},
    {"[5~", 0xE0, 0x49}, {"[6~", 0xE0, 0x51},
    {"OP", 0, 0x3B}, {"OQ", 0, 0x3C}, {"OR", 0, 0x3D}, {"OS", 0, 0x3E},
    {"[15~", 0, 0x3F}, {"[17~", 0, 0x40}, {"[18~", 0, 0x41}, {"[19~", 0, 0x42},
    {"[20~", 0, 0x43}, {"[21~", 0, 0x44}, {"[23~", 0, 0x85}, {"[24~", 0, 0x86},
};

// Bytes read after an Escape that made no known sequence: they are keys
// of their own, given out by the next reads. Read lock held to use.
unsigned char gPending[8];
size_t gPendingCount;

// One byte from the pending ones or the terminal: 1, 0 (none came) or -1.
ssize_t nextByte(int fd, unsigned char *c, bool wait)
{
    if (gPendingCount) {
        *c = gPending[0];
        memmove(gPending, gPending + 1, --gPendingCount);
        return 1;
    }
    ssize_t n;
    while ((n = read(fd, c, 1)) < 0 && errno == EINTR && wait) {
    }
    return n;
}

// Reads one key into *key (*got tells whether one came; without waiting
// there may be none). Returns an OS/2 error when the terminal fails. Read
// lock held.
APIRET readKeyLocked(int fd, bool wait, bool binary, KBDKEYINFO *key, bool *got)
{
    struct termios saved, raw;
    if (tcgetattr(fd, &saved) != 0)
        return ERROR_KBD_INVALID_HANDLE;
    raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    if (binary)
        raw.c_lflag &= ~tcflag_t(ISIG);
    else
        raw.c_lflag |= ISIG;  // Ctrl-C and Ctrl-Break raise their signals
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);  // Enter is CR, as the keyboard gives it
    raw.c_cc[VMIN] = wait ? 1 : 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    unsigned char c;
    bool fromTerminal = gPendingCount == 0;
    ssize_t n = nextByte(fd, &c, wait);
    *got = n == 1;
    if (*got) {
        memset(key, 0, sizeof(*key));
        key->chChar = c;
        key->fbStatus = KBDTRF_FINAL_CHAR_IN;
        if (c == 0x1B && fromTerminal) {
            // The rest of a cursor or function key's sequence follows at
            // once: '[' or 'O', then up to a capital letter or '~'.
            char seq[sizeof(gPending)];
            size_t len = 0;
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 1;
            tcsetattr(fd, TCSANOW, &raw);
            while (len + 1 < sizeof(seq) && read(fd, &c, 1) == 1) {
                seq[len++] = char(c);
                if (len == 1 && c != '[' && c != 'O')
                    break;
                if (len > 1 && ((c >= 'A' && c <= 'Z') || c == '~'))
                    break;
            }
            seq[len] = 0;
            key->chScan = 0x01;
            bool known = false;
            for (const KeyCode &k : kKeys) {
                if (len && strcmp(k.sequence, seq) == 0) {
                    key->chChar = k.ch;
                    key->chScan = k.scan;
                    key->fbStatus |= KBDTRF_EXTENDED_CODE;
                    known = true;
                }
            }
            if (!known) {
                memcpy(gPending, seq, len);
                gPendingCount = len;
            }
        }
        key->time = os2MsCount();
    }
    tcsetattr(fd, TCSANOW, &saved);
    return n < 0 && errno != EINTR && errno != EAGAIN ? ERROR_KBD_INVALID_HANDLE : NO_ERROR;
}

bool screenSize(USHORT *cols, USHORT *rows)
{
    struct winsize ws;
    int fds[] = {1, 0, keyboardFd()};
    for (int fd : fds) {
        if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
            *cols = ws.ws_col;
            *rows = ws.ws_row;
            return true;
        }
    }
    return false;
}

}  // namespace

// KbdCharIn(key record far, wait flag, keyboard handle): frame bytes 4, 2, 0.
ULONG APIENTRY entry16_KbdCharIn(const void *args, ULONG cb)
{
    if (cb < 8)
        return ERROR_INVALID_PARAMETER;
    USHORT hkbd = frameWord(args, 0), wait = frameWord(args, 2);
    void *p;
    if (farToFlat(frameFar(args, 4), sizeof(KBDKEYINFO), &p) != NO_ERROR || !p)
        return ERROR_INVALID_ADDRESS;
    if (hkbd != 0)
        return ERROR_KBD_INVALID_HANDLE;
    if (wait != IO_WAIT && wait != IO_NOWAIT)
        return ERROR_INVALID_PARAMETER;
    int fd = keyboardFd();
    if (fd < 0)
        return ERROR_KBD_INVALID_HANDLE;
    KBDKEYINFO key;
    memset(&key, 0, sizeof(key));
    bool got = false;
    bool binary;
    {
        os2::PlatformCall call;
        pthread_mutex_lock(&gKbdLock);
        binary = gKbdMask & KEYBOARD_BINARY_MODE;
        pthread_mutex_unlock(&gKbdLock);
    }
    APIRET rc;
    {
        // A read that waits for a key stays open to events; one that does not
        // holds them like the other calls.
        std::optional<os2::PlatformCall> call;
        if (wait == IO_NOWAIT)
            call.emplace();
        pthread_mutex_lock(&gReadLock);
        rc = readKeyLocked(fd, wait == IO_WAIT, binary, &key, &got);
        pthread_mutex_unlock(&gReadLock);
    }
    if (rc == NO_ERROR)
        memcpy(p, &key, sizeof(key));  // without a key: no final character
    return rc;
}

// The status record of KbdGetStatus and KbdSetStatus (status far, keyboard
// handle: frame bytes 2, 0): where it lies and what it holds now.
static APIRET kbdStatusArgument(const void *args, ULONG cb, void **pp, KBDINFO *info)
{
    if (cb < 6)
        return ERROR_INVALID_PARAMETER;
    if (farToFlat(frameFar(args, 2), sizeof(KBDINFO), pp) != NO_ERROR || !*pp)
        return ERROR_INVALID_ADDRESS;
    if (frameWord(args, 0) != 0 || keyboardFd() < 0)
        return ERROR_KBD_INVALID_HANDLE;
    memcpy(info, *pp, sizeof(*info));
    return NO_ERROR;
}

// KbdGetStatus(status far, keyboard handle): frame bytes 2, 0.
ULONG APIENTRY entry16_KbdGetStatus(const void *args, ULONG cb)
{
    os2::PlatformCall call;
    void *p;
    KBDINFO info;
    if (APIRET rc = kbdStatusArgument(args, cb, &p, &info); rc != NO_ERROR)
        return rc;
    if (info.cb != sizeof(KBDINFO))
        return ERROR_INVALID_PARAMETER;
    pthread_mutex_lock(&gKbdLock);
    info.fsMask = gKbdMask;
    pthread_mutex_unlock(&gKbdLock);
    info.chTurnAround = 0x0D;
    info.fsInterim = 0;
    info.fsState = 0;
    memcpy(p, &info, sizeof(info));
    return NO_ERROR;
}

// KbdSetStatus(status far, keyboard handle): frame bytes 2, 0.
ULONG APIENTRY entry16_KbdSetStatus(const void *args, ULONG cb)
{
    os2::PlatformCall call;
    void *p;
    KBDINFO info;
    if (APIRET rc = kbdStatusArgument(args, cb, &p, &info); rc != NO_ERROR)
        return rc;
    USHORT m = info.fsMask;
    if (info.cb != sizeof(KBDINFO) || ((m & KEYBOARD_BINARY_MODE) && (m & KEYBOARD_ASCII_MODE)) ||
        ((m & KEYBOARD_ECHO_ON) && (m & KEYBOARD_ECHO_OFF)))
        return ERROR_INVALID_PARAMETER;
    int fd = keyboardFd();
    pthread_mutex_lock(&gKbdLock);
    if (m & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE))
        gKbdMask = USHORT((gKbdMask & ~(KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE)) |
                          (m & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE)));
    if (m & (KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF))
        gKbdMask = USHORT((gKbdMask & ~(KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF)) | (m & (KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF)));
    if (m & (KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE | KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF))
        applyModeLocked(fd);
    pthread_mutex_unlock(&gKbdLock);
    return NO_ERROR;
}

// VioGetMode(mode far, video handle): frame bytes 2, 0. Fills as much of
// the record as its cb asks for.
ULONG APIENTRY entry16_VioGetMode(const void *args, ULONG cb)
{
    if (cb < 6)
        return ERROR_INVALID_PARAMETER;
    void *p;
    if (farToFlat(frameFar(args, 2), sizeof(USHORT), &p) != NO_ERROR || !p)
        return ERROR_INVALID_ADDRESS;
    if (frameWord(args, 0) != 0)
        return ERROR_VIO_INVALID_HANDLE;
    USHORT want;
    memcpy(&want, p, sizeof(want));
    if (want < 3 || want > sizeof(VIOMODEINFO) || farToFlat(frameFar(args, 2), want, &p) != NO_ERROR)
        return want < 3 || want > sizeof(VIOMODEINFO) ? ERROR_VIO_INVALID_PARMS : ERROR_INVALID_ADDRESS;
    VIOMODEINFO mode;
    memset(&mode, 0, sizeof(mode));
    mode.cb = want;
    mode.fbType = VGMT_OTHER;
    mode.color = 4;                     // 16 colours
    mode.col = 80;
    mode.row = 25;
    screenSize(&mode.col, &mode.row);
    mode.hres = USHORT(mode.col * 9);
    mode.vres = USHORT(mode.row * 16);
    mode.buf_length = ULONG(mode.col) * mode.row * 2;
    mode.full_length = mode.buf_length;
    mode.partial_length = mode.buf_length;
    memcpy(p, &mode, want);
    return NO_ERROR;
}

}  // namespace os2
