// Streams in a program of the runtime, one group of checks per command
// (the first word of the command tail). A failed check writes
// "FAIL line: what" to standard error; each group ends with "ok" there.
//   table       the static chunk, the first chunk made, slot reuse
//   modes       fopen's mode strings over existing and missing files;
//               freopen with and without a name
//   lock-twice  flockfile twice and funlockfile three times (ends the process)
//   version     a damaged version word at the next locked call (ends it)
//   lock-threads  ftrylockfile against another thread; putc_unlocked waits
//   bufsize     writes a byte to standard output, reports __fbufsize on stderr
//   buffering   setvbuf, setlinebuf, update streams, fflush of reading streams
//   flushall    flushall skips a stream whose thread blocks in fgets
//   positions   ftell and fseek in text and binary mode, pushback, 3 GB
//   headers     _fseek_hdr and _seek_hdr on three fixtures
//   chars       pushback, fgets, fwrite and fread limits, getline, puts, words
//   short-writes  a flush into a non-blocking socket whose peer does not
//               read yet, then once it reads
//   gets        reads standard input ("ab\r\ncd" from the driver) with gets
//   exit-main, exit-exit, exit-dosexit, exit-thread, exit-_exit
//               "text" into buffered standard output, then that ending
//   exit-blocked  exit while a thread blocks in fgets on standard input
//   fork-printing  fork while a thread prints in a loop; the child prints
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <os2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <os2/tcpip.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/tcpip.h>

#include "../../../platform/programs/out.h"

namespace {

int gcFailures;

void err(const char *s)
{
    ULONG cb;
    DosWrite(HF_STDERR, s, textLength(s), &cb);
}

void failed(int iLine, const char *pszWhat)
{
    char achLine[16];
    int i = 15;
    achLine[i] = '\0';
    do
        achLine[--i] = char('0' + iLine % 10);
    while ((iLine /= 10) && i);
    err("FAIL ");
    err(&achLine[i]);
    err(": ");
    err(pszWhat);
    err("\n");
    gcFailures++;
}

#define CHECK(expr) ((expr) ? (void)0 : failed(__LINE__, #expr))

// A file of the given bytes, opened read-write; the descriptor.
int fileWith(const char *pszName, const void *pv, ULONG cb)
{
    HFILE h = 0;
    ULONG ulAction = 0, cbDone = 0;
    if (DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr) != NO_ERROR)
        return -1;
    DosWrite(h, pv, cb, &cbDone);
    ULONG ulPos;
    DosSetFilePtr(h, 0, FILE_BEGIN, &ulPos);
    return int(h);
}

int fileWith(const char *pszName, const char *psz)
{
    return fileWith(pszName, psz, textLength(psz));
}

// The whole file as it lies on disk.
ULONG fileBytes(const char *pszName, char *pb, ULONG cbMax)
{
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    if (DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr) != NO_ERROR)
        return 0;
    DosRead(h, pb, cbMax, &cb);
    DosClose(h);
    return cb;
}

bool fileIs(const char *pszName, const char *pszExpected)
{
    static char ach[1 << 16];
    ULONG cb = fileBytes(pszName, ach, sizeof(ach));
    return cb == textLength(pszExpected) && memcmp(ach, pszExpected, cb) == 0;
}

FILE *streamOn(const char *pszName, const char *pszBytes, const char *pszMode)
{
    int fd = fileWith(pszName, pszBytes);
    return fd < 0 ? nullptr : fdopen(fd, pszMode);
}

// Waits until another thread holds the stream's lock and, with fWaiter,
// until a further thread waits for it.
void waitForHolder(FILE *f, bool fWaiter = false)
{
    volatile _fmutex *sem = &f->__u.__fsem;
    while (!sem->Owner || (fWaiter && sem->fs != _FMS_OWNED_HARD))
        DosSleep(0);
}

// --- table -----------------------------------------------------------------

void table()
{
    LONG lDelta = 100;
    ULONG cMax;
    DosSetRelMaxFH(&lDelta, &cMax);
    int fd = fileWith("table.txt", "x");
    FILE *apf[40];
    for (int i = 0; i < 38; i++) {
        HFILE hNew = DUP_NEW_HANDLE;
        DosDupHandle(HFILE(fd), &hNew);
        apf[i] = fdopen(int(hNew), "r");
        CHECK(apf[i] != nullptr);
    }
    for (int i = 0; i < 37; i++)
        CHECK(apf[i]->__pSV == stdin->__pSV);
    CHECK(apf[37]->__pSV != stdin->__pSV);
    CHECK(apf[37]->__pSV != nullptr);
    // The newest chunk is searched first: its freed slot comes back.
    HFILE hNew = DUP_NEW_HANDLE;
    DosDupHandle(HFILE(fd), &hNew);
    FILE *f = fdopen(int(hNew), "r");
    CHECK(f == apf[37] + 1);
    CHECK(fclose(apf[37] + 1) == 0);
    CHECK(fclose(apf[37] + 1) == EOF);
    hNew = DUP_NEW_HANDLE;
    DosDupHandle(HFILE(fd), &hNew);
    CHECK(fdopen(int(hNew), "r") == apf[37] + 1);
    // A slot freed in the static chunk waits while the newest has room.
    CHECK(fclose(apf[5]) == 0);
    hNew = DUP_NEW_HANDLE;
    DosDupHandle(HFILE(fd), &hNew);
    CHECK(fdopen(int(hNew), "r") == apf[37] + 2);
    CHECK(_fcloseall() == 39);
    CHECK(fdopen(99, "r") == nullptr && errno == EBADF);
    CHECK(fdopen(fd, "q") == nullptr);
}

// --- modes ----------------------------------------------------------------

void modes()
{
    struct Row {
        const char *pszMode;
        bool fExists;       // the file holds "a\nb" before the open
        int iErrno;         // 0: the open works
        bool fReads, fWrites;
        const char *pszAfter;   // the file after writing "\n" and closing
    } s_aRows[] = {
        {"r", true, 0, true, false, "a\nb"},
        {"r", false, ENOENT, false, false, nullptr},
        {"r+b", true, 0, true, true, "\n\nb"},
        {"rb+", true, 0, true, true, "\n\nb"},
        {"rbt", true, 0, true, false, "a\nb"},
        {"rw", true, 0, true, false, "a\nb"},
        {"r+", true, 0, true, true, "\r\nb"},
        {"w", true, 0, false, true, "\r\n"},
        {"wb", false, 0, false, true, "\n"},
        {"w+b", true, 0, true, true, "\n"},
        {"wx", true, EEXIST, false, false, "a\nb"},
        {"wbx", false, 0, false, true, "\n"},
        {"w+xb", true, EEXIST, false, false, "a\nb"},
        {"ab", true, 0, false, true, "a\nb\n"},
        {"a+b", false, 0, true, true, "\n"},
        {"x", true, EINVAL, false, false, "a\nb"},
        {"", true, EINVAL, false, false, "a\nb"},
    };
    for (const Row &r : s_aRows) {
        const char *pszName = "mode.txt";
        DosDelete(pszName);
        if (r.fExists)
            close(fileWith(pszName, "a\nb"));
        errno = 0;
        FILE *f = fopen(pszName, r.pszMode);
        if (r.iErrno) {
            if (f || errno != r.iErrno)
                failed(__LINE__, r.pszMode);
        } else if (!f) {
            failed(__LINE__, r.pszMode);
            continue;
        }
        if (f) {
            if (((f->_flags & (_IOREAD | _IORW)) != 0) != r.fReads || ((f->_flags & (_IOWRT | _IORW)) != 0) != r.fWrites)
                failed(__LINE__, r.pszMode);
            // "a" writes at the end wherever the stream was put.
            fseek(f, 0, SEEK_SET);
            if ((putc('\n', f) == '\n' && fflush(f) == 0) != r.fWrites)
                failed(__LINE__, r.pszMode);
            if (!r.fWrites && !(errno == EACCES && ferror(f)))
                failed(__LINE__, r.pszMode);
            if (fclose(f) != 0)
                failed(__LINE__, r.pszMode);
        }
        if (r.pszAfter ? !fileIs(pszName, r.pszAfter) : fileBytes(pszName, nullptr, 0) != 0)
            failed(__LINE__, r.pszMode);
    }

    // "e": not inherited.
    FILE *f = fopen("mode.txt", "re");
    CHECK(f && (fcntl(fileno(f), F_GETFD) & FD_CLOEXEC));
    fclose(f);
    f = fopen("mode.txt", "r");
    CHECK(f && !(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC));

    // freopen without a name changes the mode within the access the
    // stream has; with a name it reopens the slot.
    CHECK(freopen(nullptr, "w", f) == nullptr && errno == EINVAL);
    CHECK(freopen(nullptr, "r+", f) == nullptr && errno == EINVAL);
    CHECK(freopen(nullptr, "q", f) == nullptr && errno == EINVAL);
    CHECK(freopen(nullptr, "rb", f) == f);
    FILE *fSame = freopen("other.txt", "w", f);
    CHECK(fSame == f);
    CHECK(fputs("new", f) == 0 && fclose(f) == 0);
    CHECK(fileIs("other.txt", "new"));
    CHECK(freopen(nullptr, "r", f) == nullptr && errno == EBADF);
    CHECK(fclose(f) == EOF);
}

// --- locks -----------------------------------------------------------------

void lockTwice()
{
    flockfile(stdout);
    flockfile(stdout);
    funlockfile(stdout);
    funlockfile(stdout);
    CHECK(ftrylockfile(stdout) == 0);
    funlockfile(stdout);
    err("before\n");
    funlockfile(stdout);
    err("after\n");
}

void damagedVersion()
{
    FILE *f = streamOn("version.txt", "abc", "r");
    f->__uVersion = 0x12345678;
    err("before\n");
    getc(f);
    err("after\n");
}

volatile int gfHolderGo;
volatile int gfPutDone;

void holder(void *pv)
{
    FILE *f = static_cast<FILE *>(pv);
    flockfile(f);
    while (!gfHolderGo)
        DosSleep(0);
    funlockfile(f);
}

void putter(void *pv)
{
    putc_unlocked('p', static_cast<FILE *>(pv));
    gfPutDone = 1;
}

void lockThreads()
{
    FILE *f = fdopen(fileWith("lock.txt", ""), "wb");
    int tidHolder = _beginthread(holder, nullptr, 0x10000, f);
    waitForHolder(f);
    CHECK(ftrylockfile(f) == -1);
    TID tidPutter = TID(_beginthread(putter, nullptr, 0x10000, f));
    waitForHolder(f, true);
    CHECK(!gfPutDone);
    gfHolderGo = 1;
    DosWaitThread(&tidPutter, DCWW_WAIT);
    CHECK(gfPutDone);
    TID tid = TID(tidHolder);
    DosWaitThread(&tid, DCWW_WAIT);
    CHECK(ftrylockfile(f) == 0);
    funlockfile(f);
    CHECK(fclose(f) == 0);
    CHECK(fileIs("lock.txt", "p"));
}

// --- buffering -------------------------------------------------------------

void bufsize()
{
    putchar('x');
    char ach[] = "size=00000000\n";
    unsigned long v = __fbufsize(stdout);
    for (int i = 12; i >= 5; --i, v >>= 4)
        ach[i] = "0123456789abcdef"[v & 15];
    err(ach);
}

void buffering()
{
    // setvbuf: a bad mode, a caller buffer of size 0, no buffering.
    FILE *f = streamOn("vbuf.txt", "", "wb");
    CHECK(setvbuf(f, nullptr, 1, 100) == -1);
    static char achCaller[64];
    CHECK(setvbuf(f, achCaller, _IOFBF, 0) == 0);
    CHECK(__fbufsize(f) == 8192 && (f->_flags & _IOBUFMASK) == _IOBUFLIB && f->_buffer != (unsigned char *)achCaller);
    CHECK(setvbuf(f, achCaller, _IOFBF, sizeof(achCaller)) == 0);
    CHECK(__fbufsize(f) == 64 && f->_buffer == (unsigned char *)achCaller);
    CHECK(setvbuf(f, nullptr, _IONBF, 0) == 0);
    CHECK(__fbufsize(f) == 1);
    CHECK(fputs("ab", f) == 0);
    CHECK(__fpending(f) == 0 && fileIs("vbuf.txt", "ab"));
    CHECK(fclose(f) == 0);

    // Line buffering: the text up to the last newline goes at once.
    HFILE hRead, hWrite;
    DosCreatePipe(&hRead, &hWrite, 4096);
    f = fdopen(int(hWrite), "wb");
    setlinebuf(f);
    CHECK(fputs("a\nb", f) == 0);
    char ach[8];
    CHECK(__read(int(hRead), ach, sizeof(ach)) == 2 && memcmp(ach, "a\n", 2) == 0);
    CHECK(__fpending(f) == 1);
    CHECK(fclose(f) == 0);
    CHECK(__read(int(hRead), ach, sizeof(ach)) == 1 && ach[0] == 'b');
    DosClose(hRead);

    // An update stream: a write, then a read without a seek; a write after
    // the end of the file.
    f = streamOn("update.txt", "0123456789", "r+b");
    CHECK(fputs("ab", f) == 0);
    CHECK(getc(f) == '2');
    CHECK(fseek(f, 0, SEEK_END) == 0);
    CHECK(getc(f) == EOF && feof(f));
    CHECK(putc('z', f) == 'z' && !feof(f));
    CHECK(fclose(f) == 0);
    CHECK(fileIs("update.txt", "ab23456789z"));

    // The wrong direction.
    f = streamOn("dir.txt", "abc", "r");
    CHECK(putc('x', f) == EOF && errno == EACCES && ferror(f));
    CHECK(fwrite("x", 1, 1, f) == 0 && errno == EACCES);
    fclose(f);
    f = streamOn("dir.txt", "abc", "w");
    CHECK(getc(f) == EOF && errno == EACCES && ferror(f));
    fclose(f);

    // fflush of a reading stream gives the read-ahead back on a file...
    f = streamOn("ahead.txt", "0123456789", "rb");
    CHECK(getc(f) == '0' && getc(f) == '1');
    CHECK(tell(fileno(f)) == 10);
    CHECK(fflush(f) == 0);
    CHECK(tell(fileno(f)) == 2 && ftell(f) == 2 && getc(f) == '2');
    fclose(f);
    // ...and only drops it on a pipe.
    DosCreatePipe(&hRead, &hWrite, 4096);
    ULONG cb;
    DosWrite(hWrite, "0123", 4, &cb);
    f = fdopen(int(hRead), "rb");
    CHECK(getc(f) == '0');
    CHECK(fflush(f) == 0);
    DosWrite(hWrite, "45", 2, &cb);
    CHECK(getc(f) == '4');
    fclose(f);
    DosClose(hWrite);
}

volatile int gfReaderDone;

void blockedReader(void *pv)
{
    char ach[16];
    fgets(ach, sizeof(ach), static_cast<FILE *>(pv));
    gfReaderDone = 1;
}

void flushAll()
{
    HFILE hRead, hWrite;
    DosCreatePipe(&hRead, &hWrite, 4096);
    FILE *fPipe = fdopen(int(hRead), "r");
    FILE *fOther = streamOn("other.txt", "", "w");
    fputs("pending", fOther);
    TID tid = TID(_beginthread(blockedReader, nullptr, 0x10000, fPipe));
    waitForHolder(fPipe);
    // The three standard streams and the other file; not the pipe.
    CHECK(flushall() == 4);
    CHECK(fileIs("other.txt", "pending"));
    CHECK(!gfReaderDone);
    ULONG cb;
    DosWrite(hWrite, "line\n", 5, &cb);
    DosWaitThread(&tid, DCWW_WAIT);
    CHECK(gfReaderDone);
    CHECK(flushall() == 5);
}

// --- positions -------------------------------------------------------------

void positions()
{
    // Text mode: each "\n" read stood for CR-LF.
    FILE *f = streamOn("crlf.txt", "ab\r\ncd\r\n", "r");
    char ach[16];
    CHECK(fgets(ach, sizeof(ach), f) && strcmp(ach, "ab\n") == 0);
    CHECK(ftell(f) == 4);
    CHECK(fseek(f, 3, SEEK_SET) == 0 && getc(f) == '\n');
    CHECK(fseek(f, 4, SEEK_SET) == 0 && getc(f) == 'c');
    CHECK(fseek(f, 1, SEEK_SET) == 0 && getc(f) == 'b' && ftell(f) == 2);
    CHECK(fseek(f, 0, SEEK_END) == 0 && ftell(f) == 8);
    CHECK(fseek(f, 0, 3) == -1 && errno == EINVAL);
    fclose(f);

    // Binary: a seek inside the buffer leaves the descriptor alone.
    f = streamOn("bin.txt", "0123456789abcdefghij", "rb");
    CHECK(fread(ach, 1, 10, f) == 10);
    CHECK(tell(fileno(f)) == 20);
    CHECK(fseek(f, 2, SEEK_SET) == 0 && getc(f) == '2');
    CHECK(tell(fileno(f)) == 20);
    CHECK(fseek(f, -1, SEEK_END) == 0 && getc(f) == 'j' && tell(fileno(f)) == 20);
    // Pushback: one less; a seek drops it.
    CHECK(fseek(f, 5, SEEK_SET) == 0);
    CHECK(ungetc('X', f) == 'X' && ftell(f) == 4);
    CHECK(fseek(f, 0, SEEK_CUR) == 0 && getc(f) == '4');
    // A byte pushed back over the buffer's start is not what a seek back
    // there finds; one equal to the file's byte leaves the seek in the
    // buffer.
    CHECK(fseek(f, 0, SEEK_SET) == 0 && getc(f) == '0');
    CHECK(ungetc('X', f) == 'X' && getc(f) == 'X');
    CHECK(fseek(f, 0, SEEK_SET) == 0 && getc(f) == '0' && getc(f) == '1');
    CHECK(ungetc('1', f) == '1' && getc(f) == '1');
    off_t offDescriptor = tell(fileno(f));
    CHECK(fseek(f, 0, SEEK_SET) == 0 && getc(f) == '0' && tell(fileno(f)) == offDescriptor);
    fclose(f);
    f = streamOn("crlf.txt", "ab\r\ncd\r\n", "r");
    CHECK(getc(f) == 'a' && ungetc('Y', f) == 'Y' && getc(f) == 'Y');
    CHECK(fseek(f, 0, SEEK_SET) == 0 && getc(f) == 'a');
    fclose(f);

    // A text write stream counts the CR of each "\n" it holds.
    f = streamOn("tw.txt", "", "w");
    CHECK(fputs("a\nb", f) == 0 && ftell(f) == 4);
    fclose(f);
    CHECK(fileIs("tw.txt", "a\r\nb"));

    // Beyond 31 bits.
    f = streamOn("big.txt", "", "r+b");
    CHECK(fseeko(f, 3LL << 30, SEEK_SET) == 0);
    CHECK(ftello(f) == 3LL << 30);
    errno = 0;
    CHECK(ftell(f) == -1 && errno == EOVERFLOW);
    fpos_t pos;
    CHECK(fgetpos(f, &pos) == 0 && pos == 3LL << 30);
    pos = 1;
    CHECK(fsetpos(f, &pos) == 0 && ftell(f) == 1);
    fclose(f);

    // rewind clears the error bit.
    f = streamOn("rw.txt", "abc", "r");
    putc('x', f);
    CHECK(ferror(f));
    rewind(f);
    CHECK(!ferror(f) && getc(f) == 'a');
    fclose(f);
}

void headers()
{
    // Not a DOS program: the position stays.
    FILE *f = fdopen(fileWith("plain.bin", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "rb");
    CHECK(fseek(f, 3, SEEK_SET) == 0);
    CHECK(_fseek_hdr(f) == 0 && ftell(f) == 3);
    fclose(f);

    // A DOS program without the bound header: -1, the position kept.
    static unsigned char abDos[64];
    abDos[0] = 'M';
    abDos[1] = 'Z';
    abDos[8] = 2;  // 32 bytes of header
    memcpy(abDos + 32, "xyz", 3);
    f = fdopen(fileWith("dos.bin", abDos, sizeof(abDos)), "rb");
    CHECK(_fseek_hdr(f) == -1 && ftell(f) == 0);
    fclose(f);
    int fd = fileWith("dos.bin", abDos, sizeof(abDos));
    CHECK(_seek_hdr(fd) == -1 && tell(fd) == 0);
    close(fd);

    // A bound program: positioned at its image.
    static unsigned char abBound[0x20000];
    abBound[0] = 'M';
    abBound[1] = 'Z';
    abBound[8] = 2;
    memcpy(abBound + 32, "ylx", 3);
    abBound[32 + 18] = 0x34;  // image offset 0x00011234
    abBound[32 + 19] = 0x12;
    abBound[32 + 20] = 0x01;
    abBound[0x11234] = 'I';
    f = fdopen(fileWith("bound.bin", abBound, sizeof(abBound)), "rb");
    CHECK(_fseek_hdr(f) == 0 && ftell(f) == 0x11234 && getc(f) == 'I');
    fclose(f);
    fd = fileWith("bound.bin", abBound, sizeof(abBound));
    CHECK(_seek_hdr(fd) == 0 && tell(fd) == 0x11234);
    close(fd);
}

// --- characters, lines, blocks ---------------------------------------------

void chars()
{
    FILE *f = streamOn("chars.txt", "xyz", "rb");
    CHECK(getc(f) == 'x');
    CHECK(ungetc(EOF, f) == EOF);
    CHECK(ungetc('1', f) == '1' && ungetc('2', f) == '2' && ungetc('3', f) == '3');
    CHECK(getc(f) == '3' && getc(f) == '2' && getc(f) == '1');
    CHECK(getc(f) == 'y' && getc(f) == 'z' && getc(f) == EOF && feof(f));
    CHECK(ungetc('e', f) == 'e' && !feof(f) && getc(f) == 'e');
    fclose(f);

    // Unbuffered: one byte of pushback.
    f = streamOn("chars.txt", "xyz", "rb");
    setvbuf(f, nullptr, _IONBF, 0);
    CHECK(getc(f) == 'x');
    CHECK(ungetc('1', f) == '1' && ungetc('2', f) == EOF);
    CHECK(getc(f) == '1' && getc(f) == 'y');
    fclose(f);

    // fgets: n of 1, a line longer than the buffer.
    f = streamOn("lines.txt", "abcdefgh\nz", "rb");
    char ach[16] = "junk";
    CHECK(fgets(ach, 1, f) == ach && ach[0] == '\0');
    CHECK(fgets(ach, 0, f) == nullptr);
    CHECK(fgets(ach, 5, f) && strcmp(ach, "abcd") == 0);
    CHECK(fgets(ach, 16, f) && strcmp(ach, "efgh\n") == 0);
    CHECK(fgets(ach, 16, f) && strcmp(ach, "z") == 0);
    CHECK(fgets(ach, 16, f) == nullptr);
    fclose(f);

    // fwrite and fread limits.
    f = streamOn("blocks.bin", "", "w+b");
    errno = 0;
    CHECK(fwrite(ach, 0x80000000U, 3, f) == 0 && errno == ERANGE);
    static char abData[20000];
    for (unsigned i = 0; i < sizeof(abData); i++)
        abData[i] = char(i * 7);
    CHECK(fwrite(abData, 1, 10000, f) == 10000);
    rewind(f);
    static char abBack[20000];
    CHECK(fread(abBack, 1, 20000, f) == 10000 && feof(f) && memcmp(abBack, abData, 10000) == 0);
    rewind(f);
    CHECK(fread(abBack, 3, 4000, f) == 3333);
    fclose(f);

    // getline grows 128, 256, 512.
    static char achLine[302];
    memset(achLine, 'l', 299);
    achLine[299] = '\n';
    f = streamOn("long.txt", achLine, "rb");
    char *psz = nullptr;
    size_t cb = 0;
    CHECK(getline(&psz, &cb, f) == 300 && cb == 512 && psz[299] == '\n' && psz[300] == '\0');
    CHECK(getline(&psz, &cb, f) == -1);
    free(psz);
    fclose(f);
    f = streamOn("delim.txt", "a:b", "rb");
    psz = nullptr;
    cb = 0;
    CHECK(getdelim(&psz, &cb, ':', f) == 2 && cb == 128 && strcmp(psz, "a:") == 0);
    CHECK(getdelim(&psz, &cb, ':', f) == 1 && strcmp(psz, "b") == 0);
    CHECK(getdelim(nullptr, &cb, ':', f) == -1 && errno == EINVAL);
    free(psz);
    fclose(f);

    // puts of an empty string writes only the newline; standard output is
    // the driver's pipe.
    CHECK(puts("") == '\n' && fflush(stdout) == 0);
    CHECK(fwide(stdout, 1) == -1);

    // The translation mode of the descriptor.
    f = streamOn("mode.bin", "", "w");
    CHECK(_fsetmode(f, "b") == 0 && fputs("\n", f) == 0);
    CHECK(_fsetmode(f, "x") == -1 && errno == EINVAL);
    fclose(f);
    CHECK(fileIs("mode.bin", "\n"));

    // Words.
    f = streamOn("words.bin", "", "w+b");
    CHECK(putw(0x12345678, f) == 0x12345678);
    rewind(f);
    CHECK(getw(f) == 0x12345678 && getw(f) == EOF);
    fclose(f);

    // 1 MiB round trips in both modes.
    static char abBig[1 << 20], abBigBack[1 << 20];
    for (unsigned i = 0; i < sizeof(abBig); i++)
        abBig[i] = char((i * 131) >> 3);
    static const char *const s_apszModes[] = {"w+b", "w+"};
    for (const char *pszMode : s_apszModes) {
        f = streamOn("big.bin", "", pszMode);
        CHECK(fwrite(abBig, 1, sizeof(abBig), f) == sizeof(abBig));
        rewind(f);
        memset(abBigBack, 0, sizeof(abBigBack));
        CHECK(fread(abBigBack, 1, sizeof(abBigBack), f) == sizeof(abBigBack));
        CHECK(memcmp(abBig, abBigBack, sizeof(abBig)) == 0);
        CHECK(getc(f) == EOF && feof(f));
        fclose(f);
    }
}

// --- short writes ---------------------------------------------------------

constexpr size_t kcbShort = 1 << 20;
char gabShortOut[kcbShort], gabShortIn[kcbShort];
volatile int gfPeerReads;

struct Peer {
    int fd;
    size_t cb;
};

void peerReader(void *pv)
{
    Peer *p = static_cast<Peer *>(pv);
    while (!gfPeerReads)
        DosSleep(0);
    while (p->cb < kcbShort) {
        ssize_t cb = read(p->fd, gabShortIn + p->cb, kcbShort - p->cb);
        if (cb <= 0)
            break;
        p->cb += size_t(cb);
    }
}

void shortWrites()
{
    int sv[2] = {-1, -1};
    CHECK(os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv) == 0);
    int fdWrite = -1, fdRead = -1;
    CHECK(__libc_TcpipAllocFH44(sv[0], &fdWrite) != nullptr);
    CHECK(__libc_TcpipAllocFH44(sv[1], &fdRead) != nullptr);
    CHECK(fcntl(fdWrite, F_SETFL, O_NONBLOCK) == 0);
    for (size_t i = 0; i < kcbShort; i++)
        gabShortOut[i] = char(i * 13 + (i >> 11));
    FILE *f = fdopen(fdWrite, "wb");
    CHECK(setvbuf(f, nullptr, _IOFBF, 2 * kcbShort) == 0);
    CHECK(fwrite(gabShortOut, 1, kcbShort, f) == kcbShort);
    CHECK(fflush(f) == EOF && ferror(f));
    CHECK(__fpending(f) > 0 && __fpending(f) < kcbShort);
    Peer peer = {fdRead, 0};
    TID tid = TID(_beginthread(peerReader, nullptr, 0x10000, &peer));
    gfPeerReads = 1;
    int rc;
    do {
        clearerr(f);
        rc = fflush(f);
    } while (rc == EOF);
    CHECK(rc == 0 && !ferror(f) && __fpending(f) == 0);
    DosWaitThread(&tid, DCWW_WAIT);
    CHECK(peer.cb == kcbShort && memcmp(gabShortOut, gabShortIn, kcbShort) == 0);
    fclose(f);
    close(fdRead);
}

void getsLines()
{
    char ach[16] = "junk";
    CHECK(gets(ach) == ach && strcmp(ach, "ab") == 0);
    CHECK(gets(ach) == ach && strcmp(ach, "cd") == 0);
    CHECK(gets(ach) == nullptr && ach[0] == '\0' && feof(stdin));
}

// --- endings ---------------------------------------------------------------

// Ends after thread 1, as the last thread of the process.
void endingThread(void *)
{
    TID tid = 1;
    DosWaitThread(&tid, DCWW_WAIT);
}

void endingThreadPrinting(void *)
{
    for (;;)
        fputs("loop\n", stdout);
}

int exitBlocked()
{
    TID tid = TID(_beginthread(blockedReader, nullptr, 0x10000, stdin));
    (void)tid;
    waitForHolder(stdin);
    fputs("text", stdout);
    exit(0);
}

int forkPrinting()
{
    _beginthread(endingThreadPrinting, nullptr, 0x10000, nullptr);
    waitForHolder(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        fputs("child\n", stderr);
        _exit(fputs("x", stdout) == 0 && fflush(stdout) == 0 ? 0 : 1);
    }
    int iStatus = -1;
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid);
    CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    return 0;
}

}  // namespace

int main()
{
    struct Group {
        const char *pszName;
        void (*pfn)();
    } static const s_aGroups[] = {
        {"table", table},         {"modes", modes},          {"lock-twice", lockTwice}, {"version", damagedVersion},
        {"lock-threads", lockThreads}, {"bufsize", bufsize}, {"buffering", buffering},
        {"flushall", flushAll},   {"positions", positions},  {"headers", headers},
        {"chars", chars},         {"short-writes", shortWrites}, {"gets", getsLines},
    };
    for (const Group &g : s_aGroups)
        if (commandIs(g.pszName)) {
            g.pfn();
            if (!gcFailures)
                err("ok\n");
            return gcFailures != 0;
        }
    if (commandIs("exit-blocked"))
        return exitBlocked();
    if (commandIs("fork-printing")) {
        forkPrinting();
        if (!gcFailures)
            err("ok\n");
        DosExit(EXIT_PROCESS, gcFailures != 0);
    }
    fputs("text", stdout);
    if (commandIs("exit-exit"))
        exit(0);
    if (commandIs("exit-dosexit"))
        DosExit(EXIT_PROCESS, 0);
    if (commandIs("exit-_exit"))
        _exit(0);
    if (commandIs("exit-thread")) {
        _beginthread(endingThread, nullptr, 0x10000, nullptr);
        DosExit(EXIT_THREAD, 0);
    }
    return 0;
}
