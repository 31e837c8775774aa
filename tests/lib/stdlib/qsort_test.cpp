// qsort and qsort_r: a table of counts, orders and element sizes (one at
// an odd address), checked for order and permutation; and McIlroy's
// adversary, which makes a plain quicksort quadratic, on a thread with a
// 64 KiB stack.
#include <gtest/gtest.h>
#include <os2.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
// The assembler names bind these to the library under test. A plain call of qsort could reach the
// host's C library instead.
void libc_qsort(void *, size_t, size_t, int (*)(const void *, const void *)) __asm__("_std_qsort");
void libc_qsort_r(void *, size_t, size_t, void *, int (*)(void *, const void *, const void *)) __asm__("_std_qsort_r");
}

namespace {

// qsort gives its comparison function no user argument, so the element size goes through this
// global. It must be set before each sort.
size_t gcbElement;

int compareBytes(const void *a, const void *b)
{
    return memcmp(a, b, gcbElement);
}

int compareCounting(void *pvCount, const void *a, const void *b)
{
    ++*static_cast<unsigned long *>(pvCount);
    return memcmp(a, b, gcbElement);
}

// Element i of n in the given order; the key leads, a tag follows.
void fill(char *p, size_t n, size_t cb, int iOrder)
{
    for (size_t i = 0; i < n; i++) {
        // Orders 0 to 3: ascending, descending, all equal, and five keys repeating.
        unsigned key = iOrder == 0 ? unsigned(i) : iOrder == 1 ? unsigned(n - i) : iOrder == 2 ? 7u : unsigned(i % 5);
        char *pe = p + i * cb;
        // The key is stored high byte first, so that memcmp orders by it: key 1000 (0x03E8)
        // becomes 03 E8. One-byte elements get the low byte afterwards, since the high one is 0
        // for most keys.
        for (size_t b = 0; b < cb; b++)
            pe[b] = char(b == 0 ? key >> 8 : b == 1 ? key : (i * 31 + b) & 0xFF);
        if (cb == 1)
            pe[0] = char(key);
    }
}

TEST(Qsort, OrdersEveryTableCase)
{
    std::vector<char> storage(1000 * 12 + 16);
    for (size_t n : {0u, 1u, 6u, 7u, 8u, 40u, 41u, 1000u})
        for (int iOrder = 0; iOrder < 4; iOrder++)
            for (size_t cb : {1u, 3u, 4u, 8u, 12u})
                for (bool fThunk : {false, true}) {
                    char *p = storage.data() + (cb == 3 ? 1 : 0);
                    fill(p, n, cb, iOrder);
                    // Whole elements are sorted and compared, tags included, so a lost or doubled
                    // element shows. Elements that compare equal are identical byte for byte, so
                    // the sort need not be stable.
                    std::vector<std::string> expected;
                    for (size_t i = 0; i < n; i++)
                        expected.emplace_back(p + i * cb, cb);
                    std::sort(expected.begin(), expected.end(), [cb](const std::string &a, const std::string &b) {
                        return memcmp(a.data(), b.data(), cb) < 0;
                    });
                    gcbElement = cb;
                    unsigned long cCompares = 0;
                    if (fThunk)
                        libc_qsort_r(p, n, cb, &cCompares, compareCounting);
                    else
                        libc_qsort(p, n, cb, compareBytes);
                    for (size_t i = 0; i < n; i++)
                        ASSERT_EQ(std::string(p + i * cb, cb), expected[i])
                            << "n=" << n << " order=" << iOrder << " cb=" << cb << " i=" << i;
                    if (fThunk && n < 2)
                        EXPECT_EQ(cCompares, 0u);
                }
}

// McIlroy's adversary: values are fixed only when the sort compares them,
// always so that the comparison hurts.
struct Adversary {
    // Indexed by element. Elements start as gas, the highest value, and get solid values 0, 1, 2
    // and so on. A value is fixed only when two gas elements meet, so one always remains and solid
    // values stay below gas.
    std::vector<int> val;
    int gas, nsolid = 0, candidate = 0;
    unsigned long cCompares = 0;
};
Adversary *gpAdv;

int compareAdversary(const void *a, const void *b)
{
    Adversary &adv = *gpAdv;
    adv.cCompares++;
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    if (adv.val[x] == adv.gas && adv.val[y] == adv.gas) {
        // The candidate, the gas element compared last, is probably the pivot. Fixing it at the
        // lowest value still free makes for a lopsided partition. In a first comparison of 0 with
        // 1, element 0 gets value 0 and 1 becomes the candidate.
        if (x == adv.candidate)
            adv.val[x] = adv.nsolid++;
        else
            adv.val[y] = adv.nsolid++;
    }
    if (adv.val[x] == adv.gas)
        adv.candidate = x;
    else if (adv.val[y] == adv.gas)
        adv.candidate = y;
    return adv.val[x] < adv.val[y] ? -1 : adv.val[x] > adv.val[y];
}

constexpr int kAdversaryCount = 100000;
std::vector<int> gaIndices;
volatile int gfSorted;

void APIENTRY sortOnSmallStack(ULONG)
{
    libc_qsort(gaIndices.data(), gaIndices.size(), sizeof(int), compareAdversary);
    gfSorted = 1;
}

TEST(Qsort, McIlroysAdversaryStaysNearNLogNOnASmallStack)
{
    Adversary adv;
    adv.gas = kAdversaryCount - 1;
    adv.val.assign(kAdversaryCount, adv.gas);
    gpAdv = &adv;
    gaIndices.resize(kAdversaryCount);
    for (int i = 0; i < kAdversaryCount; i++)
        gaIndices[i] = i;
    TID tid;
    // Recursion into the larger part of each lopsided partition would overflow this stack. adv is
    // a local, so the wait below must end before it goes away.
    ASSERT_EQ(DosCreateThread(&tid, sortOnSmallStack, 0, 0, 65536), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    ASSERT_TRUE(gfSorted);
    for (int i = 1; i < kAdversaryCount; i++)
        ASSERT_LE(adv.val[gaIndices[i - 1]], adv.val[gaIndices[i]]) << i;
    // n log n is about 1.7 million here and the limit is 10 million, while n squared would be 10
    // billion.
    EXPECT_LT(adv.cCompares, 100ul * kAdversaryCount) << "about n log n, not n squared";
}

}  // namespace
