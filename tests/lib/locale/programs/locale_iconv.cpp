// iconv in a program of the runtime, one group of checks per word:
//   convert    one call against pieces of every small output size, the
//              errors and where they leave the input, descriptors
//   fork       a forked child converting with its parent's descriptor
// In IBM-850 ü is 0x81, ß 0xE1, ö 0x94, ½ 0xAB, × 0x9E and Æ 0x92; the
// code page has no €.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <os2.h>

#include "../../str/programs/checks.h"

namespace {

constexpr size_t kError = (size_t)-1;
const iconv_t kBad = (iconv_t)-1;

struct Result {
    size_t r;
    int iErrno;
    size_t cbInUsed;
    size_t cbOut;
};

// One call over the whole input into an output of cbOut bytes.
Result once(iconv_t cd, const char *pIn, size_t cbIn, char *pOut, size_t cbOut)
{
    char *pszIn = const_cast<char *>(pIn), *pszOut = pOut;
    size_t cbInLeft = cbIn, cbOutLeft = cbOut;
    errno = 0;
    const size_t r = iconv(cd, &pszIn, &cbInLeft, &pszOut, &cbOutLeft);
    CHECK_EQ(size_t(pszIn - pIn), cbIn - cbInLeft);
    CHECK_EQ(size_t(pszOut - pOut), cbOut - cbOutLeft);
    return {r, errno, cbIn - cbInLeft, cbOut - cbOutLeft};
}

// The input converted in calls with outputs of cbPiece bytes, joined:
// every call but the last fails with E2BIG and makes progress.
size_t inPieces(iconv_t cd, const char *pIn, size_t cbIn, size_t cbPiece, char *pOut)
{
    char *pszIn = const_cast<char *>(pIn);
    size_t cbInLeft = cbIn, cbTotal = 0;
    for (;;) {
        char *pszOut = pOut + cbTotal;
        size_t cbOutLeft = cbPiece;
        errno = 0;
        const size_t r = iconv(cd, &pszIn, &cbInLeft, &pszOut, &cbOutLeft);
        const size_t cb = cbPiece - cbOutLeft;
        cbTotal += cb;
        if (r != kError)
            return cbTotal;
        CHECK_EQ(errno, E2BIG);
        if (errno != E2BIG || cb == 0)
            return kError;
    }
}

// Text of more than one piece of the conversion, in UTF-8.
size_t makeText(char *psz)
{
    static const char kLine[] = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln: \xC2\xBD \xC3\x97 3 = 1\xC2\xBD \xC3\x86!\n";
    size_t cb = 0;
    for (int i = 0; i < 120; ++i) {
        memcpy(psz + cb, kLine, sizeof kLine - 1);
        cb += sizeof kLine - 1;
    }
    return cb;
}

void checkPieces(const char *pszTo, const char *pszFrom, const char *pIn, size_t cbIn, size_t cbMinPiece)
{
    iconv_t cd = iconv_open(pszTo, pszFrom);
    CHECK_IN(cd != kBad, pszTo);
    static char s_achWant[16384], s_achGot[16384];
    const Result whole = once(cd, pIn, cbIn, s_achWant, sizeof s_achWant);
    CHECK_EQ_IN(whole.r, 0u, pszTo);
    CHECK_EQ_IN(whole.cbInUsed, cbIn, pszTo);
    for (size_t cbPiece = cbMinPiece; cbPiece <= 16; ++cbPiece) {
        memset(s_achGot, 0, sizeof s_achGot);
        CHECK_EQ_IN(inPieces(cd, pIn, cbIn, cbPiece, s_achGot), whole.cbOut, pszTo);
        CHECK_IN(memcmp(s_achGot, s_achWant, whole.cbOut) == 0, pszTo);
    }
    CHECK_EQ(iconv_close(cd), 0);
}

void checkConvert()
{
    iconv_t cd = iconv_open("CP850", "UTF-8");
    iconv_t cdBack = iconv_open("UTF-8", "CP850");
    CHECK(cd != kBad && cdBack != kBad);
    char ach[64];
    Result res = once(cd, "a", 1, ach, sizeof ach);
    CHECK(res.r == 0 && res.cbOut == 1 && ach[0] == 'a');
    res = once(cdBack, "a\x81", 2, ach, sizeof ach);
    CHECK(res.r == 0 && res.cbOut == 3 && memcmp(ach, "a\xC3\xBC", 3) == 0);
    size_t cbLeft = 5;
    CHECK_EQ(iconv(cd, nullptr, &cbLeft, nullptr, nullptr), 0u);
    char *pszNull = nullptr;
    CHECK_EQ(iconv(cd, &pszNull, &cbLeft, nullptr, nullptr), 0u);
    CHECK_EQ(cbLeft, 5u);

    // A full output, then a second call that goes on where it stopped.
    res = once(cd, "Gr\xC3\xBC\xC3\x9F" "e", 7, ach, 3);
    CHECK(res.r == kError && res.iErrno == E2BIG && res.cbInUsed == 4 && memcmp(ach, "Gr\x81", 3) == 0);
    res = once(cd, "\xC3\x9F" "e", 3, ach, sizeof ach);
    CHECK(res.r == 0 && res.cbOut == 2 && memcmp(ach, "\xE1" "e", 2) == 0);

    // Errors stop at the character: what came before is written.
    struct ErrorCase {
        const char *psz;
        int iErrno;
        size_t cbBefore;
    };
    static const ErrorCase s_aErrors[] = {
        {"ab\xFF" "cd", EILSEQ, 2},
        {"ab\xC0\xAF" "cd", EILSEQ, 2},                 // an overlong '/'
        {"ab\xF0\x9F\x98\x80" "cd", EILSEQ, 2},         // beyond UCS-2
        {"ab\xE2\x82\xAC" "cd", EILSEQ, 2},             // no € in the target
        {"ab\xC3", EINVAL, 2},                          // cut off
        {"\xFF", EILSEQ, 0},
    };
    for (const ErrorCase &c : s_aErrors) {
        memset(ach, 0, sizeof ach);
        res = once(cd, c.psz, strlen(c.psz), ach, sizeof ach);
        CHECK_EQ_IN(res.r, kError, c.psz);
        CHECK_EQ_IN(res.iErrno, c.iErrno, c.psz);
        CHECK_EQ_IN(res.cbInUsed, c.cbBefore, c.psz);
        CHECK_EQ_IN(res.cbOut, c.cbBefore, c.psz);
        CHECK_IN(memcmp(ach, c.psz, c.cbBefore) == 0, c.psz);
    }
    // An error past the first piece.
    static char s_achBig[5000];
    memset(s_achBig, 'x', sizeof s_achBig);
    s_achBig[4500] = '\xFF';
    static char s_achOut[5000];
    res = once(cd, s_achBig, sizeof s_achBig, s_achOut, sizeof s_achOut);
    CHECK(res.r == kError && res.iErrno == EILSEQ && res.cbInUsed == 4500 && res.cbOut == 4500);

    static char s_achText[8192], s_ach850[8192];
    const size_t cbText = makeText(s_achText);
    checkPieces("IBM-850", "UTF-8", s_achText, cbText, 1);
    checkPieces("UCS-2LE", "UTF-8", s_achText, cbText, 2);
    res = once(cd, s_achText, cbText, s_ach850, sizeof s_ach850);
    CHECK(res.r == 0 && res.cbOut == cbText - 120 * 7);
    checkPieces("UTF-8", "CP850", s_ach850, res.cbOut, 2);
    // A character that can never fit the output.
    res = once(cdBack, "\x81", 1, ach, 1);
    CHECK(res.r == kError && res.iErrno == E2BIG && res.cbInUsed == 0 && res.cbOut == 0);
    res = once(cd, "ab", 2, ach, 0);
    CHECK(res.r == kError && res.iErrno == E2BIG && res.cbInUsed == 0);

    errno = 0;
    CHECK(iconv_open("NO-SUCH-SET", "UTF-8") == kBad && errno == EINVAL);
    errno = 0;
    CHECK(iconv_open("UTF-8", "NO-SUCH-SET") == kBad && errno == EINVAL);
    errno = 0;
    CHECK_EQ(iconv(kBad, nullptr, nullptr, nullptr, nullptr), kError);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(iconv_close(kBad), 0);
    CHECK_EQ(iconv_close(nullptr), 0);
    CHECK_EQ(iconv_close(cd), 0);
    CHECK_EQ(iconv_close(cdBack), 0);
}

void checkFork()
{
    iconv_t cdOther = iconv_open("UCS-2LE", "UTF-8");
    iconv_t cd = iconv_open("IBM-850", "UTF-8");
    CHECK(cd != kBad && cdOther != kBad);
    const int pid = fork();
    if (pid == 0) {
        char ach[16];
        const Result res = once(cd, "Gr\xC3\xBC\xC3\x9F" "e", 7, ach, sizeof ach);
        const Result res2 = once(cdOther, "\xC3\xBC", 2, ach + 8, 8);
        const bool fOk = res.r == 0 && res.cbOut == 5 && memcmp(ach, "Gr\x81\xE1" "e", 5) == 0 && res2.cbOut == 2 &&
                         memcmp(ach + 8, "\xFC\x00", 2) == 0;
        DosExit(EXIT_PROCESS, fOk && gcFailed == 0 ? 0 : 1);
    }
    CHECK(pid > 0);
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus));
    CHECK_EQ(WEXITSTATUS(iStatus), 0);
    CHECK_EQ(iconv_close(cd), 0);
    CHECK_EQ(iconv_close(cdOther), 0);
}

const CheckGroup kGroups[] = {
    {"convert", checkConvert},
    {"fork", checkFork},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
