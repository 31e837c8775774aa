// bsearch over sorted arrays of every length up to 9 (each element found,
// every gap missed, a count with the sign bit set), and tsearch and tfind
// building a tree of keys in a shuffled order.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

extern "C" {
void *libc_bsearch(const void *, const void *, size_t, size_t, int (*)(const void *, const void *)) __asm__("_std_bsearch");
void *libc_tsearch(const void *, void **, int (*)(const void *, const void *)) __asm__("_std_tsearch");
void *libc_tfind(const void *, void *const *, int (*)(const void *, const void *)) __asm__("_std_tfind");
}

namespace {

int compareInts(const void *a, const void *b)
{
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return x < y ? -1 : x > y;
}

}  // namespace

TEST(Bsearch, FindsEveryElementAndMissesEveryGap)
{
    for (int n = 0; n <= 9; ++n) {
        std::vector<int> a;
        for (int i = 0; i < n; ++i)
            a.push_back(10 * i);
        for (int i = 0; i < n; ++i) {
            const int key = 10 * i;
            EXPECT_EQ(libc_bsearch(&key, a.data(), a.size(), sizeof(int), compareInts), &a[i]) << n << " " << i;
        }
        for (int key = -5; key <= 10 * n; key += 10)
            EXPECT_EQ(libc_bsearch(&key, a.data(), a.size(), sizeof(int), compareInts), nullptr) << n << " " << key;
    }
    const int a[] = {1, 2, 3}, key = 2;
    EXPECT_EQ(libc_bsearch(&key, a, 3, 0, compareInts), nullptr);           // no width
    EXPECT_EQ(libc_bsearch(&key, a, SIZE_MAX, 4, compareInts), nullptr);    // a negative count
}

TEST(Tsearch, BuildsFindsAndKeepsTheFirstEqualKey)
{
    std::vector<int> keys(200);
    for (int i = 0; i < 200; ++i)
        keys[i] = (i * 7919) % 200;  // a permutation
    void *root = nullptr;
    EXPECT_EQ(libc_tfind(&keys[0], &root, compareInts), nullptr);
    EXPECT_EQ(libc_tsearch(&keys[0], nullptr, compareInts), nullptr);
    EXPECT_EQ(libc_tfind(&keys[0], nullptr, compareInts), nullptr);
    for (int &k : keys) {
        void **node = static_cast<void **>(libc_tsearch(&k, &root, compareInts));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(*node, &k);  // a node points at its key
    }
    for (int v = 0; v < 200; ++v) {
        const int copy = v;
        void **node = static_cast<void **>(libc_tfind(&copy, &root, compareInts));
        ASSERT_NE(node, nullptr) << v;
        EXPECT_EQ(**static_cast<int **>(static_cast<void *>(node)), v);
        EXPECT_EQ(libc_tsearch(&copy, &root, compareInts), node);  // no second node
        EXPECT_NE(*node, &copy);
    }
    const int absent = 200;
    EXPECT_EQ(libc_tfind(&absent, &root, compareInts), nullptr);
}
