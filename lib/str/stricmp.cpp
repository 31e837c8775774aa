// stricmp: compares two strings without regard to case in the current
// locale: the difference of the first pair of unequal lower-cased
// characters, 0 when the strings are equal.
#include <string.h>

#include "str/locale_text.h"

int stricmp(const char *a, const char *b)
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    if (ctype.mbcs)
        return corvx0::compareIgnoringCaseMultibyte(ctype, pa, pb, 0, corvx0::CompareSpan::kString);
    return corvx0::compareByRank(ctype.auchLower, pa, pb);
}
