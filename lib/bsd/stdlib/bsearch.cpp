// bsearch: binary search in a sorted array, with one-based bounds; the
// count is taken as signed.
#include <stdlib.h>

void *bsearch(const void *key, const void *base, size_t num, size_t width, int (*compare)(const void *, const void *))
{
    if (width == 0 || (long)num < 1)
        return nullptr;
    long lo = 1, hi = (long)num;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const char *p = static_cast<const char *>(base) + (size_t)(mid - 1) * width;
        const int i = compare(key, p);
        if (i == 0)
            return const_cast<char *>(p);
        if (i > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}
