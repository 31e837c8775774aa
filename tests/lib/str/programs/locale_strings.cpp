// The locale-aware string functions in a program of the runtime, one group
// of checks per word. The single-byte groups run over the C tables; the
// double-byte groups (dbcs...) first install a table of IBM-943 (Shift-JIS)
// through the locale records themselves: the 2-bit character lengths from
// the first-byte table of an IBM-943 conversion object, that object, a
// "ja_JP" locale object and mbcs 2; they put the C records back at the end.
//
// In IBM-943, fullwidth Ａ (U+FF21) is 82 60 and lower-cases to ａ
// (U+FF41), 82 81; Ｂ is 82 61, ｂ 82 82, Ｃ 82 62; あ (U+3042) is 82 A0,
// い (U+3044) 82 A2; katakana ア (U+30A2) is 83 41, whose second byte is an
// ASCII 'A'. Every group checks that errno stays as it was.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "checks.h"

namespace {

constexpr int kErrnoMark = 0x1234;

// A string (with its terminator) placed at the very end of a committed
// page, in front of a page that is only reserved: a read past the
// terminator faults.
class PageEnd {
public:
    explicit PageEnd(const char *psz)
    {
        DosAllocMem(&pv_, 2 * 4096, PAG_READ | PAG_WRITE);
        DosSetMem(pv_, 4096, PAG_COMMIT | PAG_DEFAULT);
        const size_t cb = strlen(psz) + 1;
        psz_ = static_cast<char *>(pv_) + 4096 - cb;
        memcpy(psz_, psz, cb);
    }
    ~PageEnd() { DosFreeMem(pv_); }
    char *get() const { return psz_; }

private:
    PVOID pv_ = nullptr;
    char *psz_ = nullptr;
};

// ---- Single-byte code page: the C tables ------------------------------

void checkStricmp()
{
    static const struct {
        const char *a, *b;
        int want;
    } cases[] = {
        {"ABC", "abd", 'c' - 'd'},
        {"abc", "ABC", 0},
        {"", "", 0},
        {"a", "", 'a'},
        {"", "A", -'a'},
        {"Hello, World", "hELLO, wORLD", 0},
        {"Z", "a", 'z' - 'a'},          // folded first: strcmp would say Z < a
        {"[", "{", '[' - '{'},          // no letters, no folding
        {"\xE9", "\xC9", 0xE9 - 0xC9},  // nothing above 127 folds; bytes are unsigned
        {"\xFF", "a", 0xFF - 'a'},
    };
    for (const auto &c : cases)
        CHECK_EQ_IN(stricmp(c.a, c.b), c.want, c.a);
    // The comparison ends at the terminators.
    static const char a[] = "abc\0X", b[] = "ABC\0Y";
    CHECK_EQ(stricmp(a, b), 0);

    // Long strings that differ in case pass over their groups whole; a pair
    // 0x20 apart that is no letter in its two cases still differs, wherever
    // it falls in a group, and so does a shorter string.
    static const struct {
        char x, y;
        int want;
    } pairs[] = {
        {'@', '`', '@' - '`'},
        {'[', '{', '[' - '{'},
        {'^', '~', '^' - '~'},
        {'\xC1', '\xE1', 0xC1 - 0xE1},
        {'Z', 'z', 0},
        {'\0', 'q', -'q'},
    };
    for (const auto &p : pairs) {
        for (size_t at = 8; at < 20; ++at) {
            char upper[32] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            char lower[32] = "abcdefghijklmnopqrstuvwxyz";
            upper[at] = p.x;
            lower[at] = p.y;
            CHECK_EQ_IN(stricmp(upper, lower), p.want, upper);
            CHECK_EQ_IN(stricmp(lower, upper), -p.want, lower);
        }
    }
    // The same over several blocks of 16 bytes, the pair at every place,
    // the two strings at different places of their blocks.
    for (const auto &p : pairs) {
        for (size_t at = 8; at < 90; ++at) {
            char bufUpper[128], bufLower[128];
            char *upper = bufUpper + at % 16, *lower = bufLower + 3;
            for (size_t i = 0; i < 100; ++i) {
                upper[i] = (char)('A' + i % 26);
                lower[i] = (char)('a' + i % 26);
            }
            upper[100] = lower[100] = 0;
            upper[at] = p.x;
            lower[at] = p.y;
            CHECK_EQ_IN(stricmp(upper, lower), p.want, upper);
            CHECK_EQ_IN(stricmp(lower, upper), -p.want, lower);
        }
    }
    // Strings that differ in case and end at the end of a page, up to
    // beyond four blocks of 16 bytes.
    for (size_t n = 0; n < 80; ++n) {
        char upper[80], lower[80];
        for (size_t i = 0; i < n; ++i) {
            upper[i] = (char)('A' + i % 26);
            lower[i] = (char)('a' + i % 26);
        }
        upper[n] = lower[n] = 0;
        PageEnd a(upper), b(lower);
        CHECK_EQ_IN(stricmp(a.get(), b.get()), 0, upper);
        CHECK_EQ_IN(stricmp(b.get() + n / 2, a.get() + n / 2), 0, upper);
        CHECK_EQ_IN(strcoll(a.get(), a.get()), 0, upper);
    }
}

void checkStrnicmp()
{
    static const struct {
        const char *a, *b;
        size_t n;
        int want;
    } cases[] = {
        {"ABC", "abd", 0, 0},
        {"ABC", "abd", 2, 0},
        {"ABC", "abd", 3, 'c' - 'd'},
        {"abc", "ABCD", 3, 0},
        {"abc", "ABCD", 4, -'d'},
        {"ab", "AB", 100, 0},           // stops at the terminators
        {"xyz", "XYw", (size_t)-1, 'z' - 'w'},
    };
    for (const auto &c : cases)
        CHECK_EQ_IN(strnicmp(c.a, c.b, c.n), c.want, c.a);
}

void checkMemicmp()
{
    static const struct {
        const char *a, *b;
        size_t n;
        int want;
    } cases[] = {
        {"A\0B", "a\0c", 3, 'b' - 'c'},  // goes on past NUL
        {"A\0B", "a\0b", 3, 0},
        {"A\0B", "a\0c", 2, 0},
        {"\0x", "\0X", 2, 0},
        {"ab", "AC", 0, 0},
        {"Q", "\0", 1, 'q'},
    };
    for (const auto &c : cases)
        CHECK_EQ_IN(memicmp(c.a, c.b, c.n), c.want, c.a);
}

void checkStrcasestr()
{
    static const struct {
        const char *s, *find;
        int at;   // offset of the match, -1 for none
    } cases[] = {
        {"Hello World", "", 0},
        {"", "", 0},
        {"", "a", -1},
        {"Hello World", "WORLD", 6},
        {"Hello World", "o W", 4},
        {"aaab", "AAB", 1},
        {"abc", "abcd", -1},
        {"abc", "C", 2},
        {"ABCabc", "cA", 2},
        {"x\xC9y", "\xE9", -1},         // no folding above 127
    };
    for (const auto &c : cases) {
        const char *p = strcasestr(c.s, c.find);
        CHECK_EQ_IN(p ? int(p - c.s) : -1, c.at, c.find);
    }
}

void checkCaseConversion()
{
    char s[] = "Hello, World 123 [\xC9\xE9]";
    CHECK(strlwr(s) == s);
    CHECK(strcmp(s, "hello, world 123 [\xC9\xE9]") == 0);
    CHECK(strupr(s) == s);
    CHECK(strcmp(s, "HELLO, WORLD 123 [\xC9\xE9]") == 0);
    char empty[] = "";
    CHECK(strlwr(empty) == empty && strupr(empty) == empty && empty[0] == '\0');
    // Every byte value maps through the tables.
    char all[256];
    for (int i = 0; i < 255; ++i)
        all[i] = char(i + 1);
    all[255] = '\0';
    strupr(all);
    for (int i = 0; i < 255; ++i) {
        const unsigned c = unsigned(i + 1);
        CHECK_EQ_IN((unsigned char)all[i], c >= 'a' && c <= 'z' ? c - 32 : c, "strupr of every byte");
    }
}

// Collation under the tables installed at the moment: strcoll, and strcmp
// of the strxfrm forms, give the same order.
void checkCollationAgrees(const char *a, const char *b, int want)
{
    CHECK_EQ_IN(sign(strcoll(a, b)), want, a);
    char fa[64], fb[64];
    CHECK_IN(strxfrm(fa, a, sizeof fa) < sizeof fa && strxfrm(fb, b, sizeof fb) < sizeof fb, a);
    CHECK_EQ_IN(sign(strcmp(fa, fb)), want, a);
}

void checkStrcoll()
{
    // The C locale ranks bytes by their value.
    static const struct {
        const char *a, *b;
        int want;
    } cases[] = {
        {"abc", "abd", -1}, {"a", "", 'a'}, {"", "b", -'b'}, {"same", "same", 0},
        {"\xE9", "e", 0xE9 - 'e'}, {"B", "a", 'B' - 'a'},
    };
    for (const auto &c : cases) {
        CHECK_EQ_IN(strcoll(c.a, c.b), c.want, c.a);
        checkCollationAgrees(c.a, c.b, sign(c.want));
    }

    // Other ranks: upper and lower case rank together, and x ranks with
    // the terminator. Equal ranks go on; a terminator on either side then
    // ends the comparison as equal.
    __libc_LocaleCollate &collate = __libc_gLocaleCollate;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        collate.auchWeight[c] = (unsigned char)(c - 32);
    collate.auchWeight['x'] = 0;
    CHECK_EQ(strcoll("Ab", "aB"), 0);
    CHECK_EQ(strcoll("Ab", "ac"), 'B' - 'C');
    CHECK_EQ(strcoll("", "x"), 0);
    CHECK_EQ(strcoll("x", ""), 0);
    CHECK_EQ(strcoll("ax", "a"), 0);
    CHECK_EQ(strcoll("b", "A"), 'B' - 'A');
    checkCollationAgrees("Apple", "apricot", -1);
    checkCollationAgrees("zebra", "Zebu", -1);
    checkCollationAgrees("mango", "MANGO", 0);
    memcpy(&collate, &__libc_gLocaleCollateDefault, sizeof collate);
}

void checkStrxfrm()
{
    char dst[16];
    // n = 0: the length, and nothing written.
    memset(dst, '#', sizeof dst);
    CHECK_EQ(strxfrm(dst, "hello", 0), 5u);
    CHECK_EQ(strxfrm(nullptr, "hello", 0), 5u);
    CHECK(dst[0] == '#');
    // Room: the ranks (the identity here) and a terminator.
    CHECK_EQ(strxfrm(dst, "hello", sizeof dst), 5u);
    CHECK(strcmp(dst, "hello") == 0 && dst[6] == '#');
    // No room for the terminator, or not for everything: n bytes.
    memset(dst, '#', sizeof dst);
    CHECK_EQ(strxfrm(dst, "hello", 5), 5u);
    CHECK(memcmp(dst, "hello#", 6) == 0);
    memset(dst, '#', sizeof dst);
    CHECK_EQ(strxfrm(dst, "hello", 3), 5u);
    CHECK(memcmp(dst, "hel#", 4) == 0);
    CHECK_EQ(strxfrm(dst, "", 4), 0u);
    CHECK(dst[0] == '\0');
}

// ---- Double-byte code page: IBM-943 -----------------------------------

const UniChar *ucs(const char16_t *psz)
{
    return reinterpret_cast<const UniChar *>(psz);
}

// Installs the IBM-943 table in both records; false (and a failure) when
// the Unicode API cannot give the objects.
bool installDoubleByteTables()
{
    UconvObject uobj = nullptr;
    LocaleObject lobj = nullptr;
    uconv_attribute_t attr;
    char achFirst[256];
    CHECK_EQ(UniCreateUconvObject(ucs(u"IBM-943"), &uobj), ULS_SUCCESS);
    CHECK_EQ(UniQueryUconvObject(uobj, &attr, sizeof attr, achFirst, nullptr, nullptr), ULS_SUCCESS);
    CHECK_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "ja_JP", &lobj), ULS_SUCCESS);
    CHECK_EQ(attr.mb_max_len, 2);
    if (gcFailed)
        return false;
    __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    __libc_LocaleCollate &collate = __libc_gLocaleCollate;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned cch = (unsigned char)achFirst[b] == 0xFF ? 0 : (unsigned char)achFirst[b];
        __libc_localeSetCharLength(ctype.au2MBCSPrefixs, (unsigned char)b, cch);
        __libc_localeSetCharLength(collate.au2MBCSPrefixs, (unsigned char)b, cch);
    }
    ctype.uobj = collate.uobj = uobj;
    ctype.lobj = collate.lobj = lobj;
    ctype.mbcs = collate.mbcs = 2;
    // What the table says of a few bytes.
    CHECK_EQ(__libc_localeCharLength(ctype.au2MBCSPrefixs, 0x82), 2u);
    CHECK_EQ(__libc_localeCharLength(ctype.au2MBCSPrefixs, 'A'), 1u);
    CHECK_EQ(__libc_localeCharLength(ctype.au2MBCSPrefixs, 0xB1), 1u);   // half-width katakana
    CHECK_EQ(__libc_localeCharLength(ctype.au2MBCSPrefixs, 0), 1u);
    return !gcFailed;
}

void restoreCTables()
{
    UniFreeUconvObject(__libc_GLocaleCtype.uobj);
    UniFreeLocaleObject(__libc_GLocaleCtype.lobj);
    memcpy(&__libc_GLocaleCtype, &__libc_GLocaleCtypeDefault, sizeof __libc_GLocaleCtype);
    memcpy(&__libc_gLocaleCollate, &__libc_gLocaleCollateDefault, sizeof __libc_gLocaleCollate);
}

void checkDoubleByteComparison()
{
    static const struct {
        const char *a, *b;
        int want;   // sign
    } cases[] = {
        {"\x82\x60", "\x82\x81", 0},                // Ａ, ａ
        {"x\x82\x60y", "X\x82\x81Y", 0},
        {"\x82\x60", "\x82\x61", -1},               // ａ < ｂ
        {"\x82\x62", "\x82\x81", 1},
        {"\x82\x60", "A", 1},                       // U+FF41 against U+0061
        {"A", "\x82\x60", -1},
        {"ab\x82", "AB\x82", 0},                    // lead byte before NUL: its byte value
        {"ab\x82", "ab", 1},
        {"ab", "AB\x82", -1},
        {"\x83\x41", "\x83\x61", -1},               // ア, ラ: no folding of the second bytes
        {"abc", "ABD", -1},                         // single bytes through the tables
    };
    for (const auto &c : cases) {
        CHECK_EQ_IN(sign(stricmp(c.a, c.b)), c.want, c.a);
        CHECK_EQ_IN(sign(strnicmp(c.a, c.b, strlen(c.a) + 1)), c.want, c.a);
        const size_t cbShorter = strlen(c.a) < strlen(c.b) ? strlen(c.a) : strlen(c.b);
        CHECK_EQ_IN(sign(memicmp(c.a, c.b, cbShorter + 1)), c.want, c.a);
    }
    // Exact results: the difference of lower-cased units, or of bytes.
    CHECK_EQ(stricmp("\x82\x60", "\x82\x61"), 0xFF41 - 0xFF42);
    CHECK_EQ(stricmp("ABC", "abd"), 'c' - 'd');

    // A lead byte right before the terminator at the end of a page: no
    // comparison reads past the terminator of either string.
    PageEnd a("ab\x82"), b("AB\x82"), c("\x82");
    CHECK_EQ(stricmp(a.get(), b.get()), 0);
    CHECK_EQ(strnicmp(a.get(), b.get(), 100), 0);
    CHECK(stricmp(c.get(), "\x82\x60") != 0);
    CHECK(stricmp("\x82\x60", c.get()) != 0);
    CHECK(strnicmp("\x82\x60", c.get(), 100) != 0);

    // strnicmp counts the bytes of a: a character cut by the count is its
    // lead byte, and both sides stop with their own counts.
    CHECK_EQ(strnicmp("\x82\x60\x82\x61", "\x82\x81\x82\x62", 2), 0);
    CHECK_EQ(strnicmp("\x82\x60\x82\x61", "\x82\x81\x82\x62", 3), 0);
    CHECK_EQ(strnicmp("\x82\x60\x82\x61", "\x82\x81\x82\x62", 4), 0xFF42 - 0xFF43);
    CHECK_EQ(strnicmp("\x82\x60", "\x82\x81", 0), 0);
    // memicmp goes on past NUL, in both kinds of characters.
    CHECK_EQ(memicmp("\x82\x60\0\x82\x61", "\x82\x81\0\x82\x82", 5), 0);
    CHECK(memicmp("\x82\x60\0\x82\x61", "\x82\x81\0\x82\x83", 5) < 0);
}

void checkDoubleByteCase()
{
    static const struct {
        const char *in, *lower, *upper;
    } cases[] = {
        {"\x82\x60\x82\x61", "\x82\x81\x82\x82", "\x82\x60\x82\x61"},        // starts double-byte
        {"AB\x82\x60" "c", "ab\x82\x81" "c", "AB\x82\x60" "C"},
        {"aBc", "abc", "ABC"},
        {"\x82\xA0x", "\x82\xA0x", "\x82\xA0X"},                              // あ has no case
        {"A\x82", "a\x82", "A\x82"},                                          // a lone lead byte stays
    };
    for (const auto &c : cases) {
        char s[16];
        strcpy(s, c.in);
        CHECK_IN(strlwr(s) == s && strcmp(s, c.lower) == 0, c.in);
        strcpy(s, c.in);
        CHECK_IN(strupr(s) == s && strcmp(s, c.upper) == 0, c.in);
    }
}

void checkDoubleByteSearch()
{
    static const struct {
        const char *s, *find;
        int at;
    } cases[] = {
        {"\x82\x60\x82\x81", "\x82\x81", 0},    // Ａ matches ａ
        {"x\x82\x81", "\x82\x60", 1},
        {"\x83\x41", "a", -1},                  // not on the second byte of ア
        {"\x83\x41" "A", "a", 2},
        {"\x83\x41", "", 0},
        {"ab\x82", "\x82\x60", -1},
    };
    for (const auto &c : cases) {
        const char *p = strcasestr(c.s, c.find);
        CHECK_EQ_IN(p ? int(p - c.s) : -1, c.at, c.s);
    }
}

// n copies of a two-byte character and then a last one, terminated, in a
// heap block.
char *repeated(const char *pszChar, size_t n, const char *pszLast)
{
    char *p = static_cast<char *>(malloc(2 * n + strlen(pszLast) + 1));
    for (size_t i = 0; i < n; ++i)
        memcpy(p + 2 * i, pszChar, 2);
    strcpy(p + 2 * n, pszLast);
    return p;
}

// On a thread with a stack of 64 KiB: strings whose UCS-2 forms would
// need several times that collate and change case all the same.
void longStringsOnASmallStack(void *pv)
{
    bool &fDone = *static_cast<bool *>(pv);
    char *pa = repeated("\x82\xA0", 100000, "\x82\xA0");
    char *pb = repeated("\x82\xA0", 100000, "\x82\xA2");
    CHECK(strcoll(pa, pb) < 0);
    char *pc = repeated("\x82\x60", 100000, "A");
    strlwr(pc);
    CHECK(memcmp(pc, "\x82\x81", 2) == 0 && memcmp(pc + 199998, "\x82\x81" "a", 4) == 0);
    free(pa);
    free(pb);
    free(pc);
    __atomic_store_n(&fDone, true, __ATOMIC_RELEASE);
}

void checkDoubleByteCollation()
{
    // Short strings: UCS-2 on the stack.
    CHECK(strcoll("\x82\xA0", "\x82\xA2") < 0);   // あ, い
    CHECK(strcoll("\x82\xA2", "\x82\xA0") > 0);
    CHECK_EQ(strcoll("ab\x82\xA0", "ab\x82\xA0"), 0);
    CHECK(strcoll("a", "b") < 0);
    // Single bytes collate by the locale too, as their strxfrm forms do:
    // a before B, whatever the rank table says (setlocale fills auchWeight
    // only for single-byte code pages; here it holds the C ranks, and then
    // nothing at all).
    CHECK(strcoll("a", "B") < 0);
    CHECK(strcoll("B", "a") > 0);
    memset(__libc_gLocaleCollate.auchWeight, 0, sizeof __libc_gLocaleCollate.auchWeight);
    CHECK(strcoll("abc", "abd") < 0);
    CHECK(strcoll("abd", "abc") > 0);
    CHECK(strcoll("abc", "ab") > 0);
    CHECK_EQ(strcoll("abc", "abc"), 0);
    // A string that does not convert orders first as a, last as b.
    CHECK_EQ(strcoll("x\x82", "x\x82\xA0"), -1);
    CHECK_EQ(strcoll("x\x82\xA0", "x\x82"), 1);
    // Long strings: their UCS-2 forms take a heap block.
    char *pa = repeated("\x82\xA0", 3000, "\x82\xA0");
    char *pb = repeated("\x82\xA0", 3000, "\x82\xA2");
    char *pc = repeated("\x82\xA0", 3000, "\x82\xA0");
    CHECK(strcoll(pa, pb) < 0);
    CHECK(strcoll(pb, pa) > 0);
    CHECK_EQ(strcoll(pa, pc), 0);
    free(pa);
    free(pb);
    free(pc);

    bool fDone = false;
    TID tid = TID(_beginthread(longStringsOnASmallStack, nullptr, 64 * 1024, &fDone));
    CHECK(int(tid) > 0);
    // A thread that has already ended is no thread to wait for any more.
    const APIRET rc = DosWaitThread(&tid, DCWW_WAIT);
    CHECK(rc == NO_ERROR || rc == ERROR_INVALID_THREADID);
    CHECK(__atomic_load_n(&fDone, __ATOMIC_ACQUIRE));
}

// The length in units of the locale's key of a string.
size_t keyUnits(const char *psz)
{
    UniChar auc[64];
    void *pvIn = const_cast<char *>(psz);
    size_t cbIn = strlen(psz) + 1, cucOut = 64, cSubst = 0;
    UniChar *pucOut = auc;
    CHECK_EQ(UniUconvToUcs(__libc_gLocaleCollate.uobj, &pvIn, &cbIn, &pucOut, &cucOut, &cSubst), ULS_SUCCESS);
    return UniStrxfrm(__libc_gLocaleCollate.lobj, nullptr, auc, 0);
}

void checkDoubleByteTransform()
{
    const char *psz = "\x82\xA0" "a\x82\x60";
    const size_t r = keyUnits(psz);
    CHECK(r > 0);
    char dst[64], full[64];
    // n = 0: the length, three bytes per key unit, and nothing written.
    memset(dst, '#', sizeof dst);
    CHECK_EQ(strxfrm(dst, psz, 0), 3 * r);
    CHECK_EQ(strxfrm(nullptr, psz, 0), 3 * r);
    CHECK(dst[0] == '#');
    // Room: 3r bytes, none of them 0, and a terminator.
    CHECK(3 * r < sizeof full);
    CHECK_EQ(strxfrm(full, psz, sizeof full), 3 * r);
    CHECK_EQ(strlen(full), 3 * r);
    // A count beyond the buffer's size, as callers with room enough pass
    // it: the form and its terminator, and nothing behind them.
    static const size_t acbLarge[] = {size_t(-1), size_t(-1) / 2, size_t(-1) / 3 + 1};
    for (const size_t n : acbLarge) {
        memset(dst, '#', sizeof dst);
        CHECK_EQ_IN(strxfrm(dst, psz, n), 3 * r, "large count");
        CHECK_IN(strcmp(dst, full) == 0 && dst[3 * r + 1] == '#', "large count");
    }
    // Less room, down to 1: the first n - 1 bytes of the form and a
    // terminator, nothing past n.
    for (size_t n = 1; n <= 3 * r + 1; ++n) {
        memset(dst, '#', sizeof dst);
        const size_t cb = n - 1 < 3 * r ? n - 1 : 3 * r;
        CHECK_EQ_IN(strxfrm(dst, psz, n), 3 * r, "truncated form");
        CHECK_IN(memcmp(dst, full, cb) == 0 && dst[cb] == '\0' && dst[n] == '#', "truncated form");
    }
    // A string that does not convert: n.
    CHECK_EQ(strxfrm(dst, "a\x82", sizeof dst), sizeof dst);
    CHECK_EQ(strxfrm(dst, "a\x82", 0), 0u);
    // The forms order as strcoll orders, also where two key units differ
    // only in the low byte 0xFE against 0xFF (U+00B1 and U+00B0, and the
    // CJK ideographs U+62E0 and U+62E1, in the ja_JP collation).
    static const struct {
        const char *a, *b;
    } pairs[] = {
        {"\x82\xA0", "\x82\xA2"}, {"a", "\x82\xA0"}, {"\x82\x60", "\x82\x81"}, {"b", "a"},
        {"\x82\xA0\x82\xA0", "\x82\xA0"}, {"abc", "abc"}, {"a", "B"}, {"B", "a"},
        {"\x81\x7D", "\x81\x8B"}, {"\x81\x8B", "\x81\x7D"}, {"\x8B\x92", "\x8A\x67"},
    };
    for (const auto &p : pairs) {
        const int want = sign(strcoll(p.a, p.b));
        char fa[64], fb[64];
        CHECK_IN(strxfrm(fa, p.a, sizeof fa) < sizeof fa && strxfrm(fb, p.b, sizeof fb) < sizeof fb, p.a);
        CHECK_EQ_IN(sign(strcmp(fa, fb)), want, p.a);
    }
    CHECK(strcoll("\x81\x7D", "\x81\x8B") != 0);
}

void runDoubleByte(void (*pfn)())
{
    if (installDoubleByteTables())
        pfn();
    restoreCTables();
}

template <void (*pfn)()>
void singleByte()
{
    errno = kErrnoMark;
    pfn();
    CHECK_EQ(errno, kErrnoMark);
}

template <void (*pfn)()>
void doubleByte()
{
    errno = kErrnoMark;
    runDoubleByte(pfn);
    CHECK_EQ(errno, kErrnoMark);
    CHECK(memcmp(&__libc_GLocaleCtype, &__libc_GLocaleCtypeDefault, sizeof __libc_GLocaleCtype) == 0);
}

const CheckGroup kGroups[] = {
    {"stricmp", singleByte<checkStricmp>},
    {"strnicmp", singleByte<checkStrnicmp>},
    {"memicmp", singleByte<checkMemicmp>},
    {"strcasestr", singleByte<checkStrcasestr>},
    {"case", singleByte<checkCaseConversion>},
    {"strcoll", singleByte<checkStrcoll>},
    {"strxfrm", singleByte<checkStrxfrm>},
    {"dbcs-compare", doubleByte<checkDoubleByteComparison>},
    {"dbcs-case", doubleByte<checkDoubleByteCase>},
    {"dbcs-search", doubleByte<checkDoubleByteSearch>},
    {"dbcs-collate", doubleByte<checkDoubleByteCollation>},
    {"dbcs-transform", doubleByte<checkDoubleByteTransform>},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
