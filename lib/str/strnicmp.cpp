// strnicmp: compares at most n bytes of two strings without regard to
// case in the current locale, as stricmp does.
#include <string.h>

#include "str/locale_text.h"

int strnicmp(const char *a, const char *b, size_t n)
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    if (ctype.mbcs)
        return corvx0::compareIgnoringCaseMultibyte(ctype, pa, pb, n, corvx0::CompareSpan::kCounted);
    const unsigned char *const lower = ctype.auchLower;
    while (n) {
        const unsigned x = *pa++, y = *pb++;
        --n;
        if (x == y) {
            if (!x)
                return 0;
            corvx0::skipEqualGroups(pa, pb, n);
            continue;
        }
        if (const int d = lower[x] - lower[y])
            return d;
        if (corvx0::eitherIsNul(x, y))
            return 0;
    }
    return 0;
}
