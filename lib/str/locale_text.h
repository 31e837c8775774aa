// What the locale-aware string functions share: the character structure
// of the current code page, the case-insensitive comparison of multibyte
// text, and the transformations they run over the UCS-2 form of a string
// (__libc_ucs2Do).
//
// A byte whose 2-bit code in au2MBCSPrefixs is 1 is a character by
// itself ("single"); any other byte starts a character of several bytes,
// or none. Multibyte characters are read through __libc_ucs2To, never
// past a string's terminator.
#ifndef LIB_STR_LOCALE_TEXT_H
#define LIB_STR_LOCALE_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <PellanLIBC/locale.h>

#include "str/string_forms.h"

namespace corvx0 {

// The longest character handed to the conversion.
constexpr size_t kLongestChar = 3;

// Whether either of two byte values is 0, in one test: x - 1 turns
// negative for 0 alone.
inline bool eitherIsNul(unsigned x, unsigned y)
{
    return static_cast<int>((x - 1) | (y - 1)) < 0;
}

// Equal bytes compare equal through any table, so after a pair of equal
// bytes the single-byte loops pass over what the two strings share four
// bytes at a time.
//
// Whether a four-byte group holds a 0 byte.
inline bool hasNulByte(uint32_t w)
{
    return ((w - 0x01010101u) & ~w & 0x80808080u) != 0;
}

// Whether four bytes from p lie in p's own page: such a read cannot fault,
// even past the end of a string.
inline bool groupInPage(const unsigned char *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 0xFFF) <= 0xFFC;
}

inline uint32_t group(const unsigned char *p)
{
    uint32_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// Advances both strings over their common groups without a terminator.
inline void skipEqualGroups(const unsigned char *&pa, const unsigned char *&pb)
{
    while (groupInPage(pa) && groupInPage(pb)) {
        const uint32_t w = group(pa);
        if (w != group(pb) || hasNulByte(w))
            return;
        pa += 4, pb += 4;
    }
}

// The same within n bytes, which goes down by what is passed.
inline void skipEqualGroups(const unsigned char *&pa, const unsigned char *&pb, size_t &n)
{
    while (n >= 4 && groupInPage(pa) && groupInPage(pb)) {
        const uint32_t w = group(pa);
        if (w != group(pb) || hasNulByte(w))
            return;
        pa += 4, pb += 4, n -= 4;
    }
}

// The same over memory, where 0 bytes are bytes like any other.
inline void skipEqualMemoryGroups(const unsigned char *&pa, const unsigned char *&pb, size_t &n)
{
    while (n >= 4 && group(pa) == group(pb))
        pa += 4, pb += 4, n -= 4;
}

inline bool isSingleByte(const unsigned char *pau2MBCSPrefixs, unsigned char b)
{
    return __libc_localeCharLength(pau2MBCSPrefixs, b) == 1;
}

// The bytes of the character at s in a multibyte code page: its length
// code, cut short at the terminator; 1 for a byte that starts no
// character. s does not point at the terminator.
inline size_t charBytes(const unsigned char *pau2MBCSPrefixs, const unsigned char *s)
{
    const size_t cb = __libc_localeCharLength(pau2MBCSPrefixs, *s);
    size_t i = 1;
    while (i < cb && s[i])
        ++i;
    return i;
}

// Whether a rank table gives each ASCII letter and its other case the same
// rank, as the case maps of the single-byte code pages do.
inline bool ranksFoldAsciiCase(const unsigned char *rank)
{
    const unsigned char *upper = rank + 'A', *lower = rank + 'a';
    for (unsigned k = 0; k < 24; k += 4) {
        if (group(upper + k) != group(lower + k))
            return false;
    }
    return upper[24] == lower[24] && upper[25] == lower[25];
}

// Whether two groups without a terminator in the first differ at most in
// the case of ASCII letters: every differing byte pair is a letter in its
// two cases (bit 0x20 apart, below 0x80, 'a' to 'z' with the bit set).
inline bool groupsAlikeButForCase(uint32_t wa, uint32_t wb)
{
    const uint32_t x = wa ^ wb;
    if (x & ~0x20202020u)
        return false;
    const uint32_t differs = x << 2;   // 0x80 in each byte that differs
    const uint32_t t = (wa | 0x20202020u) & 0x7F7F7F7Fu;
    const uint32_t letter = (t + 0x1F1F1F1Fu) & ~(t + 0x05050505u) & 0x80808080u;  // 'a' <= t <= 'z'
    return (differs & (wa | ~letter)) == 0;
}

// Advances both strings over their groups that differ at most in the case
// of ASCII letters and hold no terminator.
inline void skipGroupsAlikeButForCase(const unsigned char *&pa, const unsigned char *&pb)
{
    while (groupInPage(pa) && groupInPage(pb)) {
        const uint32_t wa = group(pa);
        if (hasNulByte(wa) || !groupsAlikeButForCase(wa, group(pb)))
            return;
        pa += 4, pb += 4;
    }
}

// Compares two strings pair by pair through a table of 256 ranks
// (auchLower, auchWeight): the first pair whose ranks differ gives the
// difference; a terminator in either string with equal ranks ends the
// comparison with 0. With SSE2 that is compareByRankSse2. After a pair of
// equal bytes the strings pass over the groups they share. Once a few
// pairs of different bytes have ranked alike (long strings that differ in
// case) and the table folds ASCII letters, they pass over the groups that
// differ only in the case of letters too.
inline int compareByRank(const unsigned char *rank, const unsigned char *pa, const unsigned char *pb)
{
    if (__libc_gfStrSse2)
        return compareByRankSse2(rank, pa, pb);
    unsigned pairsUntilCheck = 8;
    bool foldsCase = false;
    for (;;) {
        const unsigned x = *pa++, y = *pb++;
        if (x == y) {
            if (!x)
                return 0;
            if (foldsCase)
                skipGroupsAlikeButForCase(pa, pb);
            else
                skipEqualGroups(pa, pb);
            continue;
        }
        if (const int d = rank[x] - rank[y])
            return d;
        if (eitherIsNul(x, y))
            return 0;
        if (pairsUntilCheck && --pairsUntilCheck == 0)
            foldsCase = ranksFoldAsciiCase(rank);
        if (foldsCase)
            skipGroupsAlikeButForCase(pa, pb);
    }
}

// A string mapped to one case in place (strlwr, strupr): single bytes
// through map, the rest from the first multibyte character on through its
// UCS-2 form with pfnUniMap (__uni_strlwr, __uni_strupr).
char *mapCaseInPlace(char *s, const unsigned char *map, int (*pfnUniMap)(UniChar *, void *));

// How far the case-insensitive comparison runs.
enum class CompareSpan {
    kString,    // to the first terminator (stricmp)
    kCounted,   // to the first terminator, at most n bytes (strnicmp)
    kMemory,    // exactly n bytes, terminators included (memicmp)
};

// The case-insensitive comparison in a multibyte code page: pairs of
// single bytes through auchLower, other characters as UCS-2 lower-cased
// by the locale (a character that does not convert counts as its byte).
// n counts the bytes of a; b never runs past its own n bytes.
int compareIgnoringCaseMultibyte(const __libc_LocaleCtype &ctype, const unsigned char *a, const unsigned char *b,
                                 size_t n, CompareSpan span);

// The work of strxfrm in a multibyte code page.
struct TransformJob {
    LocaleObject lobj;
    unsigned char *dst;
    size_t n;
    size_t result;
};

}  // namespace corvx0

// Transformations of a UCS-2 string for __libc_ucs2Do. The case maps take
// the locale object and ask for the result to be written back;
// __uni_strxfrm takes a corvx0::TransformJob, writes the key into its dst
// and leaves the string alone.
extern "C" {
int __uni_strlwr(UniChar *puc, void *pvLocale);
int __uni_strupr(UniChar *puc, void *pvLocale);
int __uni_strxfrm(UniChar *puc, void *pvJob);
}

#endif
