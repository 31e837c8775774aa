// memicmp: compares n bytes of two areas without regard to case in the
// current locale; NUL bytes are compared like any other.
#include <string.h>

#include "str/locale_text.h"

int memicmp(const void *a, const void *b, size_t n)
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    const auto *pa = static_cast<const unsigned char *>(a);
    const auto *pb = static_cast<const unsigned char *>(b);
    if (ctype.mbcs)
        return corvx0::compareIgnoringCaseMultibyte(ctype, pa, pb, n, corvx0::CompareSpan::kMemory);
    const unsigned char *const lower = ctype.auchLower;
    while (n) {
        const unsigned x = *pa++, y = *pb++;
        --n;
        if (x == y)
            corvx0::skipEqualMemoryGroups(pa, pb, n);
        else if (const int d = lower[x] - lower[y])
            return d;
    }
    return 0;
}
