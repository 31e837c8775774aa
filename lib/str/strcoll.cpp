// strcoll: compares two strings by the collation of the current locale.
//
// In a single-byte code page both strings are walked pair by pair. The
// first pair whose auchWeight ranks differ gives the result, the
// difference of the ranks; equal ranks go on, unless either byte is the
// terminator (then the strings collate equal), so equal bytes always go
// on.
//
// A multibyte code page collates through the locale's UniStrcoll, as its
// strxfrm forms do (and its auchWeight holds no ranks): the walk passes
// over the equal bytes that are characters by themselves, which collate
// alike in both strings; from the first pair that differs or starts a
// multibyte character, the rest of each string is converted to UCS-2 and
// compared with UniStrcoll (a string that does not convert orders first
// when it is a, last when it is b).
//
// The UCS-2 forms of short strings lie on the stack; longer ones take a
// heap block, and when none can be had the rest of the strings compares
// by byte value. errno is left as it was.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "str/locale_text.h"

namespace {

// UCS-2 units of both strings that the stack holds.
constexpr size_t kStackUnits = 512;

// The cch bytes of s (terminator included) as UCS-2 into cch units.
bool toUcs2(UconvObject uobj, const unsigned char *s, size_t cch, UniChar *puc)
{
    void *pvIn = const_cast<unsigned char *>(s);
    size_t cbIn = cch;
    size_t cucOut = cch;
    size_t cSubst = 0;
    return UniUconvToUcs(uobj, &pvIn, &cbIn, &puc, &cucOut, &cSubst) == ULS_SUCCESS && cbIn == 0;
}

int collateUcs2(const __libc_LocaleCollate &collate, const unsigned char *a, const unsigned char *b, UniChar *puc,
                size_t cchA, size_t cchB)
{
    if (!toUcs2(collate.uobj, a, cchA, puc))
        return -1;
    if (!toUcs2(collate.uobj, b, cchB, puc + cchA))
        return 1;
    return UniStrcoll(collate.lobj, puc, puc + cchA);
}

int collateMultibyte(const __libc_LocaleCollate &collate, const unsigned char *a, const unsigned char *b)
{
    const size_t cchA = strlen(reinterpret_cast<const char *>(a)) + 1;
    const size_t cchB = strlen(reinterpret_cast<const char *>(b)) + 1;
    const size_t cuc = cchA + cchB;
    if (cuc <= kStackUnits) {
        UniChar auc[kStackUnits];
        return collateUcs2(collate, a, b, auc, cchA, cchB);
    }
    const int savedErrno = errno;
    auto *puc = cuc <= static_cast<size_t>(-1) / sizeof(UniChar)
                    ? static_cast<UniChar *>(malloc(cuc * sizeof(UniChar)))
                    : nullptr;
    const int result = puc ? collateUcs2(collate, a, b, puc, cchA, cchB)
                           : strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
    free(puc);
    errno = savedErrno;
    return result;
}

}  // namespace

int strcoll(const char *a, const char *b)
{
    const __libc_LocaleCollate &collate = __libc_gLocaleCollate;
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    if (!collate.mbcs)
        return corvx0::compareByRank(collate.auchWeight, pa, pb);
    const unsigned char *const pau2 = collate.au2MBCSPrefixs;
    for (;; ++pa, ++pb) {
        const unsigned x = *pa;
        if (x != *pb || !corvx0::isSingleByte(pau2, x))
            return collateMultibyte(collate, pa, pb);
        if (!x)
            return 0;
    }
}
