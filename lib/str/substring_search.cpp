// The two-way string matching algorithm of Crochemore and Perrin: the
// needle is cut at a critical factorisation x = u v; each attempt matches
// v from left to right and then u from right to left, and the shifts use
// the period of the needle, so no text byte is compared more than twice
// and no table beyond a few integers is needed.
#include "str/substring_search.h"

#include <string.h>

namespace libc {
namespace {

using Index = ptrdiff_t;

// The start of the maximal suffix of x[0..m) (minus one) under the byte
// order, or under the reversed order, and the period of that suffix.
Index maximalSuffix(const unsigned char *x, Index m, bool reversed, Index &period)
{
    Index start = -1, j = 0, k = 1, p = 1;
    while (j + k < m) {
        unsigned char a = x[j + k], b = x[start + k];
        if (reversed ? a > b : a < b) {
            j += k;
            k = 1;
            p = j - start;
        } else if (a == b) {
            if (k != p) {
                ++k;
            } else {
                j += p;
                k = 1;
            }
        } else {
            start = j;
            j = start + 1;
            k = p = 1;
        }
    }
    period = p;
    return start;
}

}  // namespace

const char *findSubstring(const char *hay, size_t hayLength, const char *needle, size_t needleLength)
{
    const auto *x = reinterpret_cast<const unsigned char *>(needle);
    const auto *y = reinterpret_cast<const unsigned char *>(hay);
    const Index m = static_cast<Index>(needleLength), n = static_cast<Index>(hayLength);
    if (m > n)
        return nullptr;

    // The critical position: the later of the two maximal suffixes.
    Index p1, p2;
    Index s1 = maximalSuffix(x, m, false, p1);
    Index s2 = maximalSuffix(x, m, true, p2);
    Index cut = s1 > s2 ? s1 : s2;
    Index period = s1 > s2 ? p1 : p2;

    if (memcmp(x, x + period, static_cast<size_t>(cut + 1)) == 0) {
        // Periodic needle: remember how much of the left part is known to
        // match after a shift by the period.
        Index memory = -1;
        for (Index j = 0; j <= n - m;) {
            Index i = (cut > memory ? cut : memory) + 1;
            while (i < m && x[i] == y[i + j])
                ++i;
            if (i >= m) {
                i = cut;
                while (i > memory && x[i] == y[i + j])
                    --i;
                if (i <= memory)
                    return hay + j;
                j += period;
                memory = m - period - 1;
            } else {
                j += i - cut;
                memory = -1;
            }
        }
    } else {
        // Otherwise the right part decides the shift alone.
        Index shift = (cut + 1 > m - cut - 1 ? cut + 1 : m - cut - 1) + 1;
        for (Index j = 0; j <= n - m;) {
            Index i = cut + 1;
            while (i < m && x[i] == y[i + j])
                ++i;
            if (i >= m) {
                i = cut;
                while (i >= 0 && x[i] == y[i + j])
                    --i;
                if (i < 0)
                    return hay + j;
                j += shift;
            } else {
                j += i - cut;
            }
        }
    }
    return nullptr;
}

}  // namespace libc
