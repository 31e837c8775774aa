// The two-way string matching algorithm of Crochemore and Perrin, for byte
// and wide strings alike: the needle is cut at a critical factorisation
// x = u v; each attempt matches v from left to right and then u from right
// to left, and the shifts use the period of the needle, so no unit of the
// text is compared more than twice and no table beyond a few integers is
// needed.
#ifndef LIB_STR_TWO_WAY_SEARCH_H
#define LIB_STR_TWO_WAY_SEARCH_H

#include <stddef.h>

namespace corvx0 {

namespace two_way {

using Index = ptrdiff_t;

// The start (minus one) of the maximal suffix of x[0..m) under the unit
// order, or under the reversed order, and the period of that suffix.
template <typename Unit>
Index maximalSuffix(const Unit *x, Index m, bool reversed, Index &period)
{
    Index start = -1, j = 0, k = 1, p = 1;
    while (j + k < m) {
        const Unit a = x[j + k], b = x[start + k];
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

template <typename Unit>
bool samePrefix(const Unit *a, const Unit *b, Index n)
{
    for (Index i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

}  // namespace two_way

// The first occurrence of the needle (needleLength >= 1 units) in the
// first hayLength units of hay, or null. Linear time in both lengths.
// Units compare unsigned: byte strings are searched as unsigned char.
template <typename Unit>
const Unit *findSubstring(const Unit *hay, size_t hayLength, const Unit *needle, size_t needleLength)
{
    using two_way::Index;
    const Unit *x = needle, *y = hay;
    const Index m = static_cast<Index>(needleLength), n = static_cast<Index>(hayLength);
    if (m > n)
        return nullptr;

    // The critical position: the later of the two maximal suffixes.
    Index p1, p2;
    const Index s1 = two_way::maximalSuffix(x, m, false, p1);
    const Index s2 = two_way::maximalSuffix(x, m, true, p2);
    const Index cut = s1 > s2 ? s1 : s2;
    const Index period = s1 > s2 ? p1 : p2;

    if (two_way::samePrefix(x, x + period, cut + 1)) {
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
        const Index shift = (cut + 1 > m - cut - 1 ? cut + 1 : m - cut - 1) + 1;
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

}  // namespace corvx0

#endif
