// qsort: an in-place quicksort with the median of three as pivot, the
// smaller part sorted first (the stack stays within the log of the count),
// insertion sort for short runs, and heapsort for a range whose partitions
// keep coming out lopsided, so that no input takes quadratic time.
// qsort_r is the same sort passing the caller's thunk to the comparison.
#include <stdlib.h>

namespace {

// The two forms of comparison, called alike.
struct Compare {
    int (*pfn)(const void *, const void *);
    int operator()(const void *a, const void *b) const { return pfn(a, b); }
};
struct CompareWithThunk {
    void *pvThunk;
    int (*pfn)(void *, const void *, const void *);
    int operator()(const void *a, const void *b) const { return pfn(pvThunk, a, b); }
};

constexpr size_t kInsertionLimit = 8;

void swapBytes(char *a, char *b, size_t cb)
{
    if (a == b)
        return;
    if (!((reinterpret_cast<size_t>(a) | reinterpret_cast<size_t>(b) | cb) & 3)) {
        for (size_t i = 0; i < cb; i += 4) {
            unsigned u = *reinterpret_cast<unsigned *>(a + i);
            *reinterpret_cast<unsigned *>(a + i) = *reinterpret_cast<unsigned *>(b + i);
            *reinterpret_cast<unsigned *>(b + i) = u;
        }
        return;
    }
    for (size_t i = 0; i < cb; ++i) {
        char c = a[i];
        a[i] = b[i];
        b[i] = c;
    }
}

template <class Compare>
void insertionSort(char *pBase, size_t c, size_t cb, Compare pfn)
{
    for (size_t i = 1; i < c; ++i)
        for (char *p = pBase + i * cb; p > pBase && pfn(p - cb, p) > 0; p -= cb)
            swapBytes(p - cb, p, cb);
}

template <class Compare>
void siftDown(char *pBase, size_t iRoot, size_t c, size_t cb, Compare pfn)
{
    for (;;) {
        size_t iChild = 2 * iRoot + 1;
        if (iChild >= c)
            return;
        if (iChild + 1 < c && pfn(pBase + iChild * cb, pBase + (iChild + 1) * cb) < 0)
            ++iChild;
        if (pfn(pBase + iRoot * cb, pBase + iChild * cb) >= 0)
            return;
        swapBytes(pBase + iRoot * cb, pBase + iChild * cb, cb);
        iRoot = iChild;
    }
}

template <class Compare>
void heapSort(char *pBase, size_t c, size_t cb, Compare pfn)
{
    for (size_t i = c / 2; i-- > 0;)
        siftDown(pBase, i, c, cb, pfn);
    for (size_t n = c; n-- > 1;) {
        swapBytes(pBase, pBase + n * cb, cb);
        siftDown(pBase, 0, n, cb, pfn);
    }
}

template <class Compare>
void sortRange(char *pBase, size_t c, size_t cb, Compare pfn, unsigned cDepth)
{
    while (c > kInsertionLimit) {
        if (!cDepth--) {
            heapSort(pBase, c, cb, pfn);
            return;
        }
        // The median of the first, middle and last element goes first.
        char *pLo = pBase, *pMid = pBase + (c / 2) * cb, *pHi = pBase + (c - 1) * cb;
        if (pfn(pMid, pLo) < 0)
            swapBytes(pMid, pLo, cb);
        if (pfn(pHi, pMid) < 0) {
            swapBytes(pHi, pMid, cb);
            if (pfn(pMid, pLo) < 0)
                swapBytes(pMid, pLo, cb);
        }
        swapBytes(pBase, pMid, cb);
        // Hoare partition around the pivot at pBase.
        size_t i = 0, j = c;
        for (;;) {
            do
                ++i;
            while (i < c && pfn(pBase + i * cb, pBase) < 0);
            do
                --j;
            while (pfn(pBase + j * cb, pBase) > 0);
            if (i >= j)
                break;
            swapBytes(pBase + i * cb, pBase + j * cb, cb);
        }
        swapBytes(pBase, pBase + j * cb, cb);
        size_t cLeft = j, cRight = c - j - 1;
        if (cLeft < cRight) {
            sortRange(pBase, cLeft, cb, pfn, cDepth);
            pBase += (j + 1) * cb;
            c = cRight;
        } else {
            sortRange(pBase + (j + 1) * cb, cRight, cb, pfn, cDepth);
            c = cLeft;
        }
    }
    insertionSort(pBase, c, cb, pfn);
}

template <class Compare>
void sortAll(void *pvBase, size_t cElements, size_t cbElement, Compare pfn)
{
    if (cElements < 2 || !cbElement)
        return;
    unsigned cDepth = 0;
    for (size_t n = cElements; n; n >>= 1)
        cDepth += 2;
    sortRange(static_cast<char *>(pvBase), cElements, cbElement, pfn, cDepth);
}

}  // namespace

void qsort(void *pvBase, size_t cElements, size_t cbElement, int (*pfnCompare)(const void *, const void *))
{
    sortAll(pvBase, cElements, cbElement, Compare{pfnCompare});
}

void qsort_r(void *pvBase, size_t cElements, size_t cbElement, void *pvThunk,
             int (*pfnCompare)(void *, const void *, const void *))
{
    sortAll(pvBase, cElements, cbElement, CompareWithThunk{pvThunk, pfnCompare});
}
