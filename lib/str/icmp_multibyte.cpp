// The case-insensitive comparison of stricmp, strnicmp and memicmp in a
// multibyte code page.
//
// At each position, a pair of single bytes compares through auchLower.
// Otherwise each side's next character becomes one UCS-2 unit lower-cased
// by the locale, or its byte value when it does not convert (using one
// byte); the first difference is the result, and each side moves on by the
// bytes its character used. The conversion sees at most three bytes and
// never a string's terminator or anything behind it, so a lead byte right
// before the terminator is its byte value.
//
// n is the byte count of a. b has a count of its own, so that a side whose
// characters are longer cannot run past its n bytes; when b's bytes are
// used up first, b's side counts as 0 and the comparison ends there.
#include "str/locale_text.h"

namespace {

using corvx0::CompareSpan;

struct Char {
    unsigned value;
    size_t cb;
};

// The character at s, avail bytes of which may be read.
Char lowerChar(const __libc_LocaleCtype &ctype, const unsigned char *s, size_t avail)
{
    UniChar uc;
    if (avail) {
        if (const size_t cb = __libc_ucs2To(ctype.uobj, s, avail, &uc))
            return {UniTransLower(ctype.lobj, uc), cb};
    }
    return {*s, 1};
}

// The bytes at s that the conversion may read: at most left and three,
// and in a string none from the terminator on.
size_t readable(const unsigned char *s, size_t left, bool fString)
{
    size_t cb = left < corvx0::kLongestChar ? left : corvx0::kLongestChar;
    if (fString) {
        size_t i = 0;
        while (i < cb && s[i])
            ++i;
        cb = i;
    }
    return cb;
}

}  // namespace

int corvx0::compareIgnoringCaseMultibyte(const __libc_LocaleCtype &ctype, const unsigned char *a,
                                       const unsigned char *b, size_t n, CompareSpan span)
{
    const bool fString = span != CompareSpan::kMemory;
    const bool fCounted = span != CompareSpan::kString;
    const unsigned char *const pau2 = ctype.au2MBCSPrefixs;
    // A string has no count (they stay at three): its terminator ends it.
    size_t leftA = fCounted ? n : kLongestChar;
    size_t leftB = leftA;
    while (leftA) {
        const bool fEndB = leftB == 0;
        const unsigned x = *a;
        const unsigned y = fEndB ? 0 : *b;
        const bool fStop = fEndB || (fString && (x == 0 || y == 0));
        if (isSingleByte(pau2, x) && (fEndB || isSingleByte(pau2, y))) {
            const int d = ctype.auchLower[x] - (fEndB ? 0 : ctype.auchLower[y]);
            if (d || fStop)
                return d;
            ++a, ++b;
            if (fCounted)
                --leftA, --leftB;
            continue;
        }
        const Char charA = lowerChar(ctype, a, readable(a, leftA, fString));
        const Char charB = fEndB ? Char{0, 0} : lowerChar(ctype, b, readable(b, leftB, fString));
        const int d = static_cast<int>(charA.value) - static_cast<int>(charB.value);
        if (d || fStop)
            return d;
        a += charA.cb;
        b += charB.cb;
        if (fCounted)
            leftA -= charA.cb, leftB -= charB.cb;   // each used no more than it had
    }
    return 0;
}
