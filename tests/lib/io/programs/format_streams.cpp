// The formatted engines on real streams and in other locales, in a program
// of the runtime, one group of checks per word:
//   locale    a comma locale, the double-byte code page of ja_JP, and a
//             lead-byte table with "%" as a trail byte
//   memory    memory streams: modes, growth, a fixed buffer that fills
//   pushback  fscanf after two ungetc on a pipe, and getc after it;
//             fprintf on that reading stream
//   stderr    20000 bytes in one fprintf to the unbuffered standard error
//   threads   two threads writing 1000 lines of 120 bytes each to it
//   alarm     a SIGALRM handler printing to it while long fprintf calls
//             write to it (a pipe drained by another thread)
// A failed check prints its line on standard output.
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#define INCL_DOSPROCESS
#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

// ---- Locales --------------------------------------------------------------

void checkLocale()
{
    char ach[64];
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    CHECK_EQ(snprintf(ach, sizeof(ach), "%.1f|%g|%e", 0.5, 2.25, 1.5), 21);
    CHECK(strcmp(ach, "0,5|2,25|1,500000e+00") == 0);
    float f = 0;
    CHECK_EQ(sscanf("1,5", "%f", &f), 1);
    CHECK(f == 1.5f);
    CHECK_EQ(sscanf("1.5", "%f%s", &f, ach), 2);
    CHECK(f == 1.0f && strcmp(ach, ".5") == 0);

    // IBM-943: U+3042, U+3044 and U+3046 are two bytes each.
    CHECK(setlocale(LC_ALL, "ja_JP.IBM-943") != nullptr);
    static const wchar_t s_wszKana[] = L"\u3042\u3044\u3046";
    memset(ach, 'x', sizeof(ach));
    CHECK_EQ(snprintf(ach, sizeof(ach), "%.3ls|", s_wszKana), 3);
    CHECK(memcmp(ach, "\x82\xA0|", 4) == 0);
    CHECK_EQ(snprintf(ach, sizeof(ach), "%.4ls|", s_wszKana), 5);
    CHECK(memcmp(ach, "\x82\xA0\x82\xA2|", 6) == 0);
    CHECK_EQ(snprintf(ach, sizeof(ach), "%5ls|", L"\u3042"), 6);
    CHECK(memcmp(ach, "   \x82\xA0|", 7) == 0);
    CHECK_EQ(snprintf(ach, sizeof(ach), "%-4lc|", 0x3044), 5);
    CHECK(memcmp(ach, "\x82\xA2  |", 6) == 0);
    wchar_t awc[8] = {};
    CHECK_EQ(sscanf(" \x82\xA0\x82\xA2" "a b", "%ls", awc), 1);
    CHECK_EQ(awc[0], 0x3042u);
    CHECK_EQ(awc[1], 0x3044u);
    CHECK_EQ(awc[2], L'a');
    CHECK_EQ(awc[3], 0u);
    wchar_t wc = 0;
    CHECK_EQ(sscanf("\x82\xA2z", "%lc%s", &wc, ach), 2);
    CHECK_EQ(wc, 0x3044u);
    CHECK(strcmp(ach, "z") == 0);
    // A "%" that is the second byte of a double-byte character is text, in
    // the format of printf and of scanf.
    CHECK_EQ(snprintf(ach, sizeof(ach), "\x81%d", 5), 3);
    CHECK(memcmp(ach, "\x81%d", 4) == 0);

    // The C locale with 0xF1 made a lead byte.
    CHECK(setlocale(LC_ALL, "C") != nullptr);
    const unsigned uOld = __libc_localeCharLength(__libc_GLocaleCtype.au2MBCSPrefixs, 0xF1);
    __libc_localeSetCharLength(__libc_GLocaleCtype.au2MBCSPrefixs, 0xF1, 2);
    CHECK_EQ(snprintf(ach, sizeof(ach), "\xF1%d%d", 5), 4);
    CHECK(memcmp(ach, "\xF1%d5", 5) == 0);
    CHECK_EQ(snprintf(ach, sizeof(ach), "ab\xF1"), 3);
    __libc_localeSetCharLength(__libc_GLocaleCtype.au2MBCSPrefixs, 0xF1, uOld);
    CHECK_EQ(snprintf(ach, sizeof(ach), "\xF1%d", 5), 2);
}

// ---- Memory streams -----------------------------------------------------------

void checkMemory()
{
    char ach[16];
    errno = 0;
    CHECK(_mfopen(ach, "w", sizeof(ach), 0) == nullptr);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK(_mfopen(nullptr, "wb", 16, 0) == nullptr);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK(_mfopen(ach, "wb", sizeof(ach), 64) == nullptr);
    CHECK_EQ(errno, EINVAL);

    // Doubling from nothing: 512, 1024, 2048.
    FILE *f = _mfopen(nullptr, "wb", 0, -2);
    CHECK(f != nullptr);
    if (f) {
        CHECK_EQ(__fbufsize(f), 0u);
        CHECK_EQ(fprintf(f, "%s", "x"), 1);
        CHECK_EQ(__fbufsize(f), 512u);
        CHECK_EQ(fprintf(f, "%600d", 7), 600);
        CHECK_EQ(__fbufsize(f), 1024u);
        CHECK_EQ(fprintf(f, "%1000d", 8), 1000);
        CHECK_EQ(__fbufsize(f), 2048u);
        CHECK_EQ(ftell(f), 1601);
        char *psz = _mfclose(f);
        CHECK(psz != nullptr);
        if (psz) {
            CHECK(psz[0] == 'x' && psz[600] == '7' && psz[1600] == '8');
            free(psz);
        }
    }
    // A fixed increment.
    f = _mfopen(nullptr, "wb", 10, 100);
    CHECK(f != nullptr);
    if (f) {
        CHECK_EQ(fprintf(f, "%15d", 1), 15);
        CHECK_EQ(__fbufsize(f), 110u);
        free(_mfclose(f));
    }
    // A fixed buffer of 8 bytes takes 8 of 10.
    char ab[9] = "--------";
    f = _mfopen(ab, "wb", 8, 0);
    CHECK(f != nullptr);
    if (f) {
        errno = 0;
        CHECK_EQ(fprintf(f, "0123456789"), -1);
        CHECK_EQ(errno, ENOSPC);
        CHECK(memcmp(ab, "01234567", 8) == 0);
        CHECK(_mfclose(f) == ab);
    }
    CHECK(_mfclose(stdout) == nullptr);
}

// ---- Pushback -------------------------------------------------------------------

void checkPushback()
{
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    CHECK_EQ(write(afd[1], " 42 rest", 8), 8);
    close(afd[1]);
    FILE *f = fdopen(afd[0], "rb");
    CHECK(f != nullptr);
    if (!f)
        return;
    CHECK_EQ(ungetc('x', f), 'x');
    CHECK_EQ(ungetc('7', f), '7');
    int i = 0;
    CHECK_EQ(fscanf(f, "%d", &i), 1);
    CHECK_EQ(i, 7);
    CHECK_EQ(getc(f), 'x');
    char ach[8];
    CHECK_EQ(fscanf(f, "%d%s", &i, ach), 2);
    CHECK_EQ(i, 42);
    CHECK(strcmp(ach, "rest") == 0);
    CHECK_EQ(fscanf(f, "%d", &i), EOF);
    // A stream error ends the output with -1.
    errno = 0;
    CHECK_EQ(fprintf(f, "%d", 5), -1);
    CHECK_EQ(errno, EACCES);
    CHECK(ferror(f));
    fclose(f);
}

// ---- Standard error ---------------------------------------------------------------

void checkStderr()
{
    static char s_achText[20001];
    for (int i = 0; i < 20000; ++i)
        s_achText[i] = static_cast<char>('a' + i % 26);
    CHECK_EQ(fprintf(stderr, "%s", s_achText), 20000);
    CHECK_EQ(__fbufsize(stderr), 1u);
}

constexpr int kcLines = 1000;

void writeLines(void *pv)
{
    char achLine[120];
    memset(achLine, *static_cast<const char *>(pv), 119);
    achLine[119] = '\0';
    for (int i = 0; i < kcLines; ++i)
        fprintf(stderr, "%s\n", achLine);
}

void checkThreads()
{
    static const char s_achA = 'A', s_achB = 'B';
    TID aTids[2];
    aTids[0] = static_cast<TID>(_beginthread(writeLines, nullptr, 0x10000, const_cast<char *>(&s_achA)));
    aTids[1] = static_cast<TID>(_beginthread(writeLines, nullptr, 0x10000, const_cast<char *>(&s_achB)));
    for (TID tid : aTids) {
        CHECK(tid != TID(-1));
        DosWaitThread(&tid, DCWW_WAIT);
    }
}

// ---- A handler printing into an interrupted call --------------------------

// Standard error goes into a pipe; a thread drains it and, after every
// 32 KiB of the first 192 KiB of each of two long fprintf calls, sends
// SIGALRM to the process, which thread 1 takes (the drainer blocks it) in
// the middle of the call: the first is made of single bytes, the second
// of padding written in blocks. Each handler prints "[n]": it must come
// out whole, once, and the two calls' text around it without a byte lost
// or doubled.
constexpr int kcAlarms = 12;
constexpr size_t kcbAlarmStep = 32768, kcbRun = 27, kcRuns = 20000, kcbPad = 500000;
constexpr size_t kcbFirst = kcRuns * (kcbRun - 1);
int gfdDrain, gcHandled;
char gachDrained[kcbRun * kcRuns + kcbPad + 4096];
size_t gcbDrained;

void onAlarm(int)
{
    fprintf(stderr, "[%d]", __atomic_add_fetch(&gcHandled, 1, __ATOMIC_SEQ_CST));
}

void drain(void *)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int cSent = 0;
    ssize_t cb;
    while (gcbDrained < sizeof(gachDrained)
           && (cb = read(gfdDrain, gachDrained + gcbDrained, sizeof(gachDrained) - gcbDrained)) > 0) {
        gcbDrained += size_t(cb);
        const size_t cbNext = kcbAlarmStep * size_t(cSent % (kcAlarms / 2) + 1) + (cSent < kcAlarms / 2 ? 0 : kcbFirst);
        if (cSent < kcAlarms && gcbDrained >= cbNext) {
            kill(getpid(), SIGALRM);
            cSent++;
        }
    }
}

void checkAlarm()
{
    static char s_achFormat[kcbRun * kcRuns + 1];
    for (size_t i = 0; i < kcRuns; ++i)
        memcpy(s_achFormat + i * kcbRun, "abcdefghijklmnopqrstuvwxy%%", kcbRun);
    struct sigaction sa = {};
    sa.sa_handler = onAlarm;
    sa.sa_flags = SA_RESTART;
    CHECK(sigaction(SIGALRM, &sa, nullptr) == 0);
    int afd[2];
    CHECK(pipe(afd) == 0);
    const int fdSaved = dup(2);
    CHECK(dup2(afd[1], 2) == 2);
    close(afd[1]);
    gfdDrain = afd[0];
    TID tid = static_cast<TID>(_beginthread(drain, nullptr, 0x10000, nullptr));
    CHECK(tid != TID(-1));

    const int cchFirst = fprintf(stderr, s_achFormat);
    const int cchSecond = fprintf(stderr, "%0*d", int(kcbPad), 7);
    // Every signal was sent before the drainer could have read this far
    // (a pipe holds much less than 300 KB); their handlers may still be on
    // their way. A bound of 20 s instead of a hang.
    ULONG ulStart = 0, ulNow = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ulStart, sizeof(ulStart));
    while (__atomic_load_n(&gcHandled, __ATOMIC_SEQ_CST) < kcAlarms && ulNow - ulStart < 20000) {
        DosSleep(0);
        DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ulNow, sizeof(ulNow));
    }
    dup2(fdSaved, 2);
    close(fdSaved);
    // A handled signal ends the next wait of its thread.
    while (DosWaitThread(&tid, DCWW_WAIT) == ERROR_INTERRUPT) {
    }
    close(afd[0]);

    CHECK_EQ(cchFirst, int(kcbFirst));
    CHECK_EQ(cchSecond, int(kcbPad));
    // The text without the handlers' marks, which come in order and whole.
    static char s_achRest[sizeof(gachDrained)];
    size_t cbRest = 0;
    int cMarks = 0;
    bool fMarksWhole = true;
    for (size_t i = 0; i < gcbDrained; ++i) {
        if (gachDrained[i] != '[') {
            s_achRest[cbRest++] = gachDrained[i];
            continue;
        }
        char *pszEnd;
        long n = strtol(gachDrained + i + 1, &pszEnd, 10);
        fMarksWhole &= n == ++cMarks && *pszEnd == ']';
        i = size_t(pszEnd - gachDrained);
    }
    CHECK(fMarksWhole);
    CHECK_EQ(cMarks, kcAlarms);
    bool fSame = cbRest == kcbFirst + kcbPad;
    for (size_t i = 0; fSame && i < kcbFirst; ++i)
        fSame = s_achRest[i] == (i % (kcbRun - 1) == kcbRun - 2 ? '%' : char('a' + i % (kcbRun - 1)));
    for (size_t i = kcbFirst; fSame && i < cbRest; ++i)
        fSame = s_achRest[i] == (i + 1 == cbRest ? '7' : '0');
    CHECK(fSame);
}

const CheckGroup kGroups[] = {
    {"locale", checkLocale}, {"memory", checkMemory}, {"pushback", checkPushback},
    {"stderr", checkStderr}, {"threads", checkThreads}, {"alarm", checkAlarm},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
