// The C-locale records and the conversions over conversion objects in a
// program of the runtime, one group of checks per word:
//   records   the ctype and collate records of the C locale
//   codec     the "none" codec in the ctype record's operations
//   to        __libc_ucs2To over IBM-1252 and IBM-943 objects
//   from      __libc_ucs2From
//   do        __libc_ucs2Do, short and long strings
//   errno     libuni_errno
// The code pages: IBM-1252 leaves 0x81 unmapped and has the euro sign at
// 0x80; in IBM-943 fullwidth Ａ (U+FF21) is 82 60 and ａ (U+FF41) 82 81.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

constexpr int kErrnoMark = 0x1234;
constexpr size_t kError = (size_t)-1;
constexpr size_t kIncomplete = (size_t)-2;

const UniChar *ucs(const char16_t *psz)
{
    return reinterpret_cast<const UniChar *>(psz);
}

UconvObject object(const char16_t *pszCodePage)
{
    UconvObject uobj = nullptr;
    CHECK_EQ(UniCreateUconvObject(ucs(pszCodePage), &uobj), ULS_SUCCESS);
    return uobj;
}

const unsigned char *bytes(const char *psz)
{
    return reinterpret_cast<const unsigned char *>(psz);
}

// ---- The C records ----------------------------------------------------

void checkRecords()
{
    const __libc_LocaleCtype &ct = __libc_GLocaleCtypeDefault;
    CHECK(memcmp(&__libc_GLocaleCtype, &ct, sizeof ct) == 0);
    for (unsigned c = 0; c < 256; ++c) {
        const bool fUpper = c >= 'A' && c <= 'Z', fLower = c >= 'a' && c <= 'z';
        CHECK_EQ(ct.auchUpper[c], fLower ? c - 32 : c);
        CHECK_EQ(ct.auchLower[c], fUpper ? c + 32 : c);
        CHECK_EQ(ct.aufType[c], c < 128 ? __libc_GLocaleWCtype.aufType[c] : 0u);
        CHECK_EQ(__libc_localeCharLength(ct.au2MBCSPrefixs, (unsigned char)c), 1u);
        CHECK_EQ(ct.aucUnicode[c], c);
    }
    CHECK_EQ(ct.aufType['7'] & 0x4FF, 0x400u | 7);        // a digit, with its value
    for (unsigned u = 0; u < 128; ++u)
        CHECK_EQ(ct.auchToSBCS0To128[u], u);
    // Every character from 0x80 to 0xFF has its byte in one of the ranges.
    CHECK(ct.cSBCSs > 0 && ct.cSBCSs <= __LIBC_SBCS_RANGES);
    for (unsigned u = 0x80; u < 0x100; ++u) {
        unsigned cFound = 0;
        for (unsigned i = 0; i < ct.cSBCSs; ++i) {
            const __libc_localeSBCSRange &r = ct.aSBCSs[i];
            CHECK(r.cChars <= __LIBC_SBCS_RANGE_CHARS);
            if (u >= r.usStart && u - r.usStart < r.cChars && r.auch[u - r.usStart] == u)
                ++cFound;
        }
        CHECK_EQ(cFound, 1u);
    }
    CHECK(ct.uobj == nullptr && ct.lobj == nullptr && ct.mbcs == 0);
    CHECK(strcmp(ct.szCodeSet, "US-ASCII") == 0);

    const __libc_LocaleCollate &co = __libc_gLocaleCollateDefault;
    CHECK(memcmp(&__libc_gLocaleCollate, &co, sizeof co) == 0);
    for (unsigned c = 0; c < 256; ++c) {
        CHECK_EQ(co.auchWeight[c], c);
        CHECK_EQ(__libc_localeCharLength(co.au2MBCSPrefixs, (unsigned char)c), 1u);
    }
    CHECK(co.uobj == nullptr && co.lobj == nullptr && co.mbcs == 0);

    // The 2-bit codes: byte b in byte b / 4 at bit (b mod 4) * 2.
    unsigned char au2[64] = {};
    __libc_localeSetCharLength(au2, 0x82, 2);
    __libc_localeSetCharLength(au2, 0x83, 3);
    __libc_localeSetCharLength(au2, 0x80, 1);
    CHECK_EQ(au2[0x20], 0x01u | (2u << 4) | (3u << 6));
    __libc_localeSetCharLength(au2, 0x82, 0);
    CHECK_EQ(au2[0x20], 0x01u | (3u << 6));
    CHECK_EQ(__libc_localeCharLength(au2, 0x83), 3u);
}

// ---- The none codec ---------------------------------------------------

void checkCodec()
{
    const __libc_localeCTypeFuncs &f = __libc_GLocaleCtype.CtypeFuncs;
    mbstate_t st = {};
    CHECK(f.pfnmbsinit(nullptr) && f.pfnmbsinit(&st));

    wchar_t wc = 0;
    CHECK_EQ(f.pfnmbrtowc(&wc, "\xE9z", 2, &st), 1u);
    CHECK_EQ(wc, 0xE9);
    CHECK_EQ(f.pfnmbrtowc(&wc, "", 1, &st), 0u);
    CHECK_EQ(wc, 0);
    CHECK_EQ(f.pfnmbrtowc(&wc, "a", 0, &st), kIncomplete);
    CHECK_EQ(f.pfnmbrtowc(nullptr, nullptr, 0, &st), 0u);   // the reset

    char ach[8] = {};
    CHECK_EQ(f.pfnwcrtomb(ach, 0xE9, &st), 1u);
    CHECK_EQ((unsigned char)ach[0], 0xE9u);
    CHECK_EQ(f.pfnwcrtomb(nullptr, 0x100, &st), 1u);
    errno = 0;
    CHECK_EQ(f.pfnwcrtomb(ach, 0x100, &st), kError);
    CHECK_EQ(errno, EILSEQ);

    // Bytes to wide characters: counting stops at NUL or after nms bytes.
    const char *src = "ab\xFF";
    CHECK_EQ(f.pfnmbsnrtowcs(nullptr, &src, 10, 0, &st), 3u);
    CHECK_EQ(f.pfnmbsnrtowcs(nullptr, &src, 2, 0, &st), 2u);
    wchar_t awc[8];
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &src, 10, 8, &st), 3u);
    CHECK(src == nullptr && awc[2] == 0xFF && awc[3] == 0);
    src = "abcd";
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &src, 10, 2, &st), 2u);   // len runs out
    CHECK(src && strcmp(src, "cd") == 0);
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &src, 1, 8, &st), 1u);    // nms runs out
    CHECK(src && strcmp(src, "d") == 0);

    // Wide characters to bytes: any unit of 256 or more is EILSEQ, also
    // when counting.
    static const wchar_t awcText[] = {'a', 0xE9, 0, 'x'};
    static const wchar_t awcBad[] = {'a', 0x100, 'b', 0};
    const wchar_t *pwc = awcText;
    CHECK_EQ(f.pfnwcsnrtombs(nullptr, &pwc, 10, 0, &st), 2u);
    CHECK_EQ(f.pfnwcsnrtombs(nullptr, &pwc, 1, 0, &st), 1u);
    CHECK_EQ(f.pfnwcsnrtombs(ach, &pwc, 10, sizeof ach, &st), 2u);
    CHECK(pwc == nullptr && strcmp(ach, "a\xE9") == 0);
    pwc = awcBad;
    errno = 0;
    CHECK_EQ(f.pfnwcsnrtombs(nullptr, &pwc, 10, 0, &st), kError);
    CHECK(errno == EILSEQ && pwc == awcBad);
    errno = 0;
    CHECK_EQ(f.pfnwcsnrtombs(ach, &pwc, 10, sizeof ach, &st), kError);
    CHECK(errno == EILSEQ && pwc == awcBad + 1);
    pwc = awcBad;
    CHECK_EQ(f.pfnwcsnrtombs(ach, &pwc, 1, sizeof ach, &st), 1u);   // stops before it
    CHECK(pwc == awcBad + 1);
}

// ---- __libc_ucs2To and __libc_ucs2From --------------------------------

void checkTo()
{
    UconvObject uobj1252 = object(u"IBM-1252"), uobj943 = object(u"IBM-943");
    static const struct {
        bool f943;
        const char *psz;
        size_t cb;
        size_t want;
        UniChar uc;
    } cases[] = {
        {false, "A", 1, 1, 'A'},
        {false, "\x80", 1, 1, 0x20AC},
        {false, "\x81", 1, 0, 0},               // unmapped
        {false, "xy", 2, 1, 'x'},               // one character of two
        {false, "x", 0, 0, 0},
        {true, "\x82\x60", 2, 2, 0xFF21},       // a whole double-byte character
        {true, "\x82\x60\x82\x81", 4, 2, 0xFF21},
        {true, "\x82\x81\x82", 3, 2, 0xFF41},    // the next character cut off
        {true, "\x82", 1, 0, 0},                // a lone lead byte
        {true, "\x82\x60", 1, 0, 0},            // cut by the count
        {true, "\x82", 2, 0, 0},                // lead byte and terminator
        {true, "A\x82\x60", 3, 1, 'A'},
        {true, "\xB1", 1, 1, 0xFF71},           // half-width katakana
    };
    for (const auto &c : cases) {
        UniChar uc = 0xDEAD;
        CHECK_EQ_IN(__libc_ucs2To(c.f943 ? uobj943 : uobj1252, bytes(c.psz), c.cb, &uc), c.want, c.psz);
        CHECK_EQ_IN(uc, c.want ? c.uc : 0xDEAD, c.psz);
    }
    // A conversion that substitutes counts as none.
    uconv_attribute_t attr;
    UniQueryUconvObject(uobj1252, &attr, sizeof attr, nullptr, nullptr, nullptr);
    attr.options = UCONV_OPTION_SUBST_TO_UCS | UCONV_OPTION_SUBST_FROM_UCS;
    CHECK_EQ(UniSetUconvObject(uobj1252, &attr), ULS_SUCCESS);
    UniChar uc = 0;
    CHECK_EQ(__libc_ucs2To(uobj1252, bytes("\x81"), 1, &uc), 0u);
    CHECK_EQ(__libc_ucs2To(uobj1252, bytes("\xE9"), 1, &uc), 1u);
    CHECK_EQ(uc, 0xE9);
    UniFreeUconvObject(uobj1252);
    UniFreeUconvObject(uobj943);
}

void checkFrom()
{
    UconvObject uobj1252 = object(u"IBM-1252"), uobj943 = object(u"IBM-943");
    unsigned char ach[4];
    memset(ach, '#', sizeof ach);
    CHECK_EQ(__libc_ucs2From(uobj943, 0xFF21, ach, sizeof ach), 2u);
    CHECK(ach[0] == 0x82 && ach[1] == 0x60 && ach[2] == '#');
    CHECK_EQ(__libc_ucs2From(uobj943, 0xFF21, ach, 1), 0u);    // does not fit
    CHECK_EQ(__libc_ucs2From(uobj943, 'A', ach, 1), 1u);
    CHECK_EQ(ach[0], 'A');
    CHECK_EQ(__libc_ucs2From(uobj1252, 0x20AC, ach, sizeof ach), 1u);
    CHECK_EQ(ach[0], 0x80u);
    CHECK_EQ(__libc_ucs2From(uobj1252, 0x4E00, ach, sizeof ach), 0u);   // none in the code page
    CHECK_EQ(__libc_ucs2From(uobj1252, 0, ach, sizeof ach), 1u);
    CHECK_EQ(ach[0], 0u);
    // A substitution counts as none.
    uconv_attribute_t attr;
    UniQueryUconvObject(uobj1252, &attr, sizeof attr, nullptr, nullptr, nullptr);
    attr.options = UCONV_OPTION_SUBST_FROM_UCS;
    CHECK_EQ(UniSetUconvObject(uobj1252, &attr), ULS_SUCCESS);
    CHECK_EQ(__libc_ucs2From(uobj1252, 0x4E00, ach, sizeof ach), 0u);
    UniFreeUconvObject(uobj1252);
    UniFreeUconvObject(uobj943);
}

// ---- __libc_ucs2Do ----------------------------------------------------

// What a transformation saw, and what it does: every unit is replaced by
// ucTo when it is ucFrom.
struct Transform {
    UniChar ucFrom, ucTo;
    int iResult;
    size_t cucSeen;
    UniChar ucLast;
    int cCalls;
};

int transform(UniChar *puc, void *pv)
{
    Transform &t = *static_cast<Transform *>(pv);
    ++t.cCalls;
    size_t i = 0;
    for (; puc[i]; ++i) {
        if (puc[i] == t.ucFrom)
            puc[i] = t.ucTo;
    }
    t.cucSeen = i;
    t.ucLast = i ? puc[i - 1] : 0;
    return t.iResult;
}

// A heap string of n bytes c followed by pszTail.
char *filled(size_t n, char c, const char *pszTail)
{
    char *p = static_cast<char *>(malloc(n + strlen(pszTail) + 1));
    memset(p, c, n);
    strcpy(p + n, pszTail);
    return p;
}

void checkDo()
{
    UconvObject uobj943 = object(u"IBM-943"), uobj1252 = object(u"IBM-1252");
    errno = kErrnoMark;

    // Written back when the transformation asks for it.
    char s[] = "a\x82\x60z";
    Transform t = {0xFF21, 0xFF41, 1, 0, 0, 0};
    __libc_ucs2Do(uobj943, s, &t, transform);
    CHECK(t.cCalls == 1 && t.cucSeen == 3 && t.ucLast == 'z');
    CHECK(strcmp(s, "a\x82\x81z") == 0);
    t = {'z', 'y', 0, 0, 0, 0};
    __libc_ucs2Do(uobj943, s, &t, transform);
    CHECK(t.cCalls == 1 && strcmp(s, "a\x82\x81z") == 0);

    // A string that does not convert: no call, no change.
    char sLead[] = "ab\x82";
    t = {'a', 'b', 1, 0, 0, 0};
    __libc_ucs2Do(uobj943, sLead, &t, transform);
    CHECK(t.cCalls == 0 && strcmp(sLead, "ab\x82") == 0);
    char s1252[] = "x\x81y";
    __libc_ucs2Do(uobj1252, s1252, &t, transform);
    CHECK(t.cCalls == 0 && strcmp(s1252, "x\x81y") == 0);

    // A result that does not convert back, or does not fit the string's
    // bytes, leaves the string as it was.
    char sWide[] = "abc";
    t = {'b', 0x4E00, 1, 0, 0, 0};
    __libc_ucs2Do(uobj1252, sWide, &t, transform);
    CHECK(t.cCalls == 1 && strcmp(sWide, "abc") == 0);
    t = {'b', 0xFF42, 1, 0, 0, 0};    // ｂ takes two bytes in IBM-943
    __libc_ucs2Do(uobj943, sWide, &t, transform);
    CHECK(t.cCalls == 1 && strcmp(sWide, "abc") == 0);
    // A shorter result keeps its terminator.
    char sShort[] = "\x82\x60\x82\x60";
    t = {0xFF21, 'A', 1, 0, 0, 0};
    __libc_ucs2Do(uobj943, sShort, &t, transform);
    CHECK(strcmp(sShort, "AA") == 0);

    // The longest string on the stack, the shortest on the heap, and a
    // long one: each converted whole, there and back.
    static const size_t acch[] = {2045, 2046, 2047, 5000};
    for (size_t cch : acch) {
        char *p = filled(cch - 2, 'q', "\x82\x60");
        t = {0xFF21, 0xFF41, 1, 0, 0, 0};
        __libc_ucs2Do(uobj943, p, &t, transform);
        CHECK_EQ_IN(t.cucSeen, cch - 1, "long string");
        CHECK_EQ_IN(t.ucLast, 0xFF41, "long string");
        CHECK_IN(strlen(p) == cch && p[cch - 3] == 'q' && memcmp(p + cch - 2, "\x82\x81", 2) == 0, "long string");
        free(p);
    }
    CHECK_EQ(errno, kErrnoMark);
    UniFreeUconvObject(uobj943);
    UniFreeUconvObject(uobj1252);
}

// ---- libuni_errno -----------------------------------------------------

void checkErrno()
{
    static const struct {
        int rc, want;
    } cases[] = {
        {ULS_ILLEGALSEQUENCE, EILSEQ}, {ULS_MAXFILESPERPROC, EMFILE}, {ULS_MAXFILES, ENFILE},
        {ULS_NOMEMORY, ENOMEM}, {ULS_INVALID, EINVAL}, {ULS_BADOBJECT, EBADF},
        {ULS_BUFFERFULL, E2BIG}, {ULS_BADHANDLE, EINVAL}, {ULS_NOTIMPLEMENTED, EINVAL},
        {ULS_RANGE, EINVAL}, {ULS_OTHER, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        CHECK_EQ(libuni_errno(c.rc), c.want);
        CHECK_EQ(errno, c.want);
    }
    errno = kErrnoMark;
    CHECK_EQ(libuni_errno(ULS_SUCCESS), 0);
    CHECK_EQ(errno, kErrnoMark);
}

const CheckGroup kGroups[] = {
    {"records", checkRecords}, {"codec", checkCodec}, {"to", checkTo},
    {"from", checkFrom},       {"do", checkDo},       {"errno", checkErrno},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
