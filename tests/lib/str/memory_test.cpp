// The memory routines of corvx0: tables of edge cases, and randomised
// lengths and alignments compared with plain loops.
#include <cpuid.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvx0_string.h"
#include "test_buffers.h"

using strtest::directionFlagClear;
using strtest::Guarded;
using strtest::PageEdge;
using strtest::Random;
using strtest::sign;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const char *s, size_t n)
{
    return Bytes(s, s + n);
}

// Reference loops.
int refCompare(const unsigned char *a, const unsigned char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] - b[i];
    return 0;
}

const unsigned char *refFind(const unsigned char *p, int c, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] == static_cast<unsigned char>(c))
            return p + i;
    return nullptr;
}

const unsigned char *refFindLast(const unsigned char *p, int c, size_t n)
{
    for (size_t i = n; i-- > 0;)
        if (p[i] == static_cast<unsigned char>(c))
            return p + i;
    return nullptr;
}

}  // namespace

// --- copies -------------------------------------------------------------

TEST(MemoryCopy, RandomLengthsAndAlignments)
{
    Random rnd(1);
    using Copy = void *(*)(void *, const void *, size_t);
    struct Routine {
        const char *name;
        Copy copy;
        bool returnsEnd;
    } routines[] = {
        {"memcpy", lib_memcpy, false},
        {"memmove", lib_memmove, false},
        {"__mempcpy", lib_mempcpy, true},
        {"_memcpy_amd", lib_memcpy_amd, false},
    };
    for (auto &r : routines) {
        for (int round = 0; round < 600; ++round) {
            size_t n = rnd.length(2200);
            size_t da = rnd.below(64), sa = rnd.below(64);
            Guarded src(n, sa), dst(n, da);
            rnd.fill(src.data(), n, 256, true);
            void *got = r.copy(dst.data(), src.data(), n);
            ASSERT_TRUE(directionFlagClear()) << r.name;
            ASSERT_EQ(got, r.returnsEnd ? dst.data() + n : dst.data()) << r.name << " n=" << n;
            ASSERT_EQ(refCompare(dst.data(), src.data(), n), 0) << r.name << " n=" << n << " dst+" << da << " src+" << sa;
            ASSERT_TRUE(dst.guardsIntact()) << r.name << " n=" << n << " dst+" << da;
        }
    }
}

// _memcpy_amd changes strategy at 64 bytes, 32 KiB and 64 KiB and copies
// in 8 KiB blocks beyond; each side of each border, with odd tails.
TEST(MemoryCopy, LargeCopiesAcrossTheStrategyBorders)
{
    Random rnd(2);
    const size_t sizes[] = {63, 64, 65, 127, 4096 + 13, 32767, 32768, 32769, 40000,
                            65535, 65536, 65537, 8192 * 9 + 8191, 300000, 1 << 20};
    for (size_t n : sizes) {
        for (size_t da : {0, 3}) {
            for (size_t sa : {0, 5}) {
                Guarded src(n, sa), dst(n, da);
                rnd.fill(src.data(), n, 256, true);
                ASSERT_EQ(lib_memcpy_amd(dst.data(), src.data(), n), dst.data());
                ASSERT_EQ(refCompare(dst.data(), src.data(), n), 0) << "n=" << n << " dst+" << da << " src+" << sa;
                ASSERT_TRUE(dst.guardsIntact()) << "n=" << n;
                ASSERT_TRUE(directionFlagClear());
                Guarded plain(n, da);
                ASSERT_EQ(lib_memcpy(plain.data(), src.data(), n), plain.data());
                ASSERT_EQ(refCompare(plain.data(), src.data(), n), 0) << "memcpy n=" << n;
            }
        }
    }
}

// The MMX paths of _memcpy_amd share the x87 registers; they must hand
// the floating-point unit back empty (every tag "empty").
TEST(MemoryCopy, LargeCopiesLeaveTheFpuEmpty)
{
    std::vector<unsigned char> src(100000, 7), dst(100000);
    for (size_t n : {64, 4096, 40000, 100000}) {
        lib_memcpy_amd(dst.data(), src.data(), n);
        unsigned short env[14];  // the 28-byte environment; the tag word is its third 32-bit field
        asm volatile("fnstenv %0; fldcw %0" : "=m"(env));
        EXPECT_EQ(env[4], 0xFFFF) << "x87 tags after a copy of " << n;
        volatile double x = 1.5;
        EXPECT_EQ(x * 2.0 + 0.25, 3.25);
    }
}

// Overlapping moves in both directions, at every small distance, against
// a copy through a separate buffer.
TEST(MemoryCopy, OverlappingMoves)
{
    Random rnd(3);
    for (int round = 0; round < 400; ++round) {
        size_t n = rnd.length(600);
        size_t room = n + 16;
        Guarded area(room + n, rnd.below(64));
        rnd.fill(area.data(), room + n, 256, true);
        size_t from = rnd.below(room), to = rnd.below(room);
        if (rnd.below(2))
            to = from + (rnd.below(40));  // near distances, where word and block moves could clash
        if (to > room)
            to = room;
        Bytes before(area.data(), area.data() + room + n);
        Bytes want = before;
        std::vector<unsigned char> tmp(before.begin() + from, before.begin() + from + n);
        std::copy(tmp.begin(), tmp.end(), want.begin() + to);

        bool viaBcopy = round % 2;
        if (viaBcopy)
            lib_bcopy(area.data() + from, area.data() + to, n);
        else
            ASSERT_EQ(lib_memmove(area.data() + to, area.data() + from, n), area.data() + to);
        ASSERT_TRUE(directionFlagClear());
        ASSERT_EQ(Bytes(area.data(), area.data() + room + n), want)
            << (viaBcopy ? "bcopy" : "memmove") << " n=" << n << " from=" << from << " to=" << to;
        ASSERT_TRUE(area.guardsIntact());
    }
}

TEST(MemoryCopy, Memccpy)
{
    struct Case {
        const char *src;
        size_t n;
        int c;
        long want;  // offset of the result in dst, -1 for null
        size_t copied;
    } cases[] = {
        {"abcdef", 6, 'c', 3, 3},
        {"abcdef", 6, 'a', 1, 1},
        {"abcdef", 6, 'f', 6, 6},
        {"abcdef", 6, 'z', -1, 6},
        {"abcdef", 2, 'c', -1, 2},  // c beyond n
        {"abcdef", 0, 'a', -1, 0},
        {"ab\0cd", 5, 0, 3, 3},     // c = 0 is an ordinary byte
        {"ab\xff" "cd", 5, -1, 3, 3},  // c converted to unsigned char
    };
    for (auto &c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        void *got = lib_memccpy(dst, c.src, c.c, c.n);
        EXPECT_EQ(got, c.want < 0 ? nullptr : dst + c.want) << c.src << " c=" << c.c;
        EXPECT_EQ(std::string(dst, c.copied), std::string(c.src, c.copied));
        EXPECT_EQ(dst[c.copied], '#') << "wrote past the copy: " << c.src;
    }
}

TEST(MemoryCopy, MemccpyRandom)
{
    Random rnd(8);
    for (int round = 0; round < 800; ++round) {
        size_t n = rnd.length(600);
        Guarded src(n, rnd.below(8)), dst(n, rnd.below(8));
        rnd.fill(src.data(), n, 16);
        int c = 'a' + static_cast<int>(rnd.below(20));
        const unsigned char *hit = refFind(src.data(), c, n);
        size_t copied = hit ? static_cast<size_t>(hit - src.data()) + 1 : n;
        void *got = lib_memccpy(dst.data(), src.data(), c, n);
        ASSERT_EQ(got, hit ? dst.data() + copied : nullptr) << "n=" << n;
        ASSERT_EQ(refCompare(dst.data(), src.data(), copied), 0);
        for (size_t i = copied; i < n; ++i)
            ASSERT_EQ(dst.data()[i], Guarded::kPattern) << "copied past c at " << i;
        ASSERT_TRUE(dst.guardsIntact());
    }
}

// --- fills ---------------------------------------------------------------

TEST(MemoryFill, RandomLengthsAndAlignments)
{
    Random rnd(4);
    for (int round = 0; round < 800; ++round) {
        size_t n = rnd.length(2200);
        size_t align = rnd.below(64);
        Guarded area(n, align);
        bool zero = round % 3 == 0;
        int c = zero ? 0 : static_cast<int>(rnd.below(256)) | (static_cast<int>(rnd.below(4)) << 8);  // high bits ignored
        if (zero)
            lib_bzero(area.data(), n);
        else
            ASSERT_EQ(lib_memset(area.data(), c, n), area.data());
        ASSERT_TRUE(directionFlagClear());
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(area.data()[i], static_cast<unsigned char>(c)) << "n=" << n << " at " << i;
        ASSERT_TRUE(area.guardsIntact()) << "n=" << n << " align=" << align;
    }
}

// --- comparisons ---------------------------------------------------------

TEST(MemoryCompare, EdgeCases)
{
    struct Case {
        Bytes a, b;
        int want;  // sign for memcmp; _memdif index follows from the bytes
    } cases[] = {
        {{}, {}, 0},
        {bytes("a", 1), bytes("a", 1), 0},
        {bytes("a", 1), bytes("b", 1), -1},
        {bytes("\x80", 1), bytes("\x7f", 1), 1},   // unsigned bytes
        {bytes("\xff", 1), bytes("\x00", 1), 1},
        {bytes("abcd", 4), bytes("abce", 4), -1},  // last byte of a word
        {bytes("abcdefgh", 8), bytes("abcdxfgh", 8), -1},
        {bytes("abcdefgh", 8), bytes("abcdefgh", 8), 0},
        {bytes("abcdefghi", 9), bytes("abcdefghj", 9), -1},  // in the byte tail
        {bytes("zbcdefghi", 9), bytes("abcdefghi", 9), 1},   // byte 0
    };
    for (auto &c : cases) {
        size_t n = c.a.size();
        int mc = lib_memcmp(c.a.data(), c.b.data(), n);
        EXPECT_EQ(sign(mc), c.want) << "memcmp n=" << n;
        EXPECT_EQ(lib_bcmp(c.a.data(), c.b.data(), n), c.want != 0 ? 1 : 0);
        size_t dif = lib_memdif(c.a.data(), c.b.data(), n);
        if (c.want == 0) {
            EXPECT_EQ(dif, static_cast<size_t>(-1));
        } else {
            ASSERT_LT(dif, n);
            EXPECT_NE(c.a[dif], c.b[dif]);
            EXPECT_EQ(mc, c.a[dif] - c.b[dif]) << "the difference of the first unequal pair";
        }
    }
    EXPECT_EQ(lib_memdif("abc", "abc", 3), static_cast<size_t>(-1));
    EXPECT_EQ(lib_memdif("abc", "xbc", 3), 0u);
    EXPECT_EQ(lib_memdif("abc", "xbc", 0), static_cast<size_t>(-1));
}

TEST(MemoryCompare, RandomLengthsAndAlignments)
{
    Random rnd(5);
    for (int round = 0; round < 1000; ++round) {
        size_t n = rnd.length(700);
        Guarded a(n, rnd.below(64)), b(n, rnd.below(64));
        rnd.fill(a.data(), n, 256, true);
        std::memcpy(b.data(), a.data(), n);
        if (n && rnd.below(4)) {
            size_t at = rnd.below(n);
            b.data()[at] = static_cast<unsigned char>(rnd.below(256));
        }
        int want = refCompare(a.data(), b.data(), n);
        ASSERT_EQ(lib_memcmp(a.data(), b.data(), n), want) << "n=" << n;
        ASSERT_EQ(lib_bcmp(a.data(), b.data(), n), want != 0 ? 1 : 0);
        size_t dif = lib_memdif(a.data(), b.data(), n);
        if (want == 0)
            ASSERT_EQ(dif, static_cast<size_t>(-1));
        else
            ASSERT_EQ(a.data()[dif] - b.data()[dif], want);
        ASSERT_TRUE(directionFlagClear());
    }
}

// Every length up to beyond 64 bytes with the only difference at every
// place: the blocks tested at once must give the first difference.
TEST(MemoryCompare, TheOnlyDifferenceAtEveryPlace)
{
    for (size_t n = 1; n <= 70; ++n) {
        for (size_t at = 0; at < n; ++at) {
            Guarded a(n, n % 16), b(n, 3);
            std::memset(a.data(), 'm', n);
            std::memset(b.data(), 'm', n);
            b.data()[at] = 'p';
            ASSERT_EQ(lib_memcmp(a.data(), b.data(), n), 'm' - 'p') << n << " at " << at;
            ASSERT_EQ(lib_memcmp(b.data(), a.data(), n), 'p' - 'm') << n << " at " << at;
            if (at + 1 < n) {
                b.data()[n - 1] = 'a';  // a later difference the other way
                ASSERT_EQ(lib_memcmp(a.data(), b.data(), n), 'm' - 'p') << n << " at " << at;
            }
        }
    }
}

// --- searches ------------------------------------------------------------

TEST(MemorySearch, EdgeCases)
{
    const unsigned char p[] = {'a', 'b', 0, 'c', 0xff, 'b', 'a'};
    const size_t n = sizeof p;
    EXPECT_EQ(lib_memchr(p, 'b', n), p + 1);
    EXPECT_EQ(lib_memchr(p, 0, n), p + 2);        // NUL is an ordinary byte
    EXPECT_EQ(lib_memchr(p, 0xff, n), p + 4);
    EXPECT_EQ(lib_memchr(p, -1, n), p + 4);       // c as unsigned char
    EXPECT_EQ(lib_memchr(p, 0x100 + 'b', n), p + 1);  // only the low byte of c counts
    EXPECT_EQ(lib_memchr(p, 'z', n), nullptr);
    EXPECT_EQ(lib_memchr(p, 'a', 0), nullptr);
    EXPECT_EQ(lib_memrchr(p, 'a', n), p + 6);
    EXPECT_EQ(lib_memrchr(p, 'b', n), p + 5);
    EXPECT_EQ(lib_memrchr(p, 'a', 1), p + 0);
    EXPECT_EQ(lib_memrchr(p, 'c', 3), nullptr);
    EXPECT_EQ(lib_memrchr(p, 'a', 0), nullptr);
    EXPECT_TRUE(directionFlagClear());
    EXPECT_EQ(lib_rawmemchr(p, 0xff), p + 4);
    EXPECT_EQ(lib_rawmemchr(p, 0), p + 2);
    EXPECT_EQ(lib_memcount(p, 'b', n), 2u);
    EXPECT_EQ(lib_memcount(p, 0, n), 1u);
    EXPECT_EQ(lib_memcount(p, 'a', n), 2u);   // first and last byte
    EXPECT_EQ(lib_memcount(p, 'z', n), 0u);
    EXPECT_EQ(lib_memcount(p, 'a', 0), 0u);
}

TEST(MemorySearch, RandomLengthsAndAlignments)
{
    Random rnd(6);
    for (int round = 0; round < 1000; ++round) {
        size_t n = rnd.length(900);
        Guarded area(n + 1, rnd.below(64));
        unsigned char *p = area.data();
        rnd.fill(p, n, 12);
        int c = 'a' + static_cast<int>(rnd.below(14));  // sometimes absent
        p[n] = static_cast<unsigned char>(c);          // just past the end: never a result
        ASSERT_EQ(lib_memchr(p, c, n), refFind(p, c, n)) << "n=" << n;
        ASSERT_EQ(lib_memrchr(p, c, n), refFindLast(p, c, n)) << "n=" << n;
        ASSERT_TRUE(directionFlagClear());
        size_t count = 0;
        for (size_t i = 0; i < n; ++i)
            count += p[i] == c;
        ASSERT_EQ(lib_memcount(p, c, n), count);
        ASSERT_EQ(lib_rawmemchr(p, c), refFind(p, c, n + 1));
    }
}

TEST(MemorySearch, NothingIsReadPastTheArea)
{
    PageEdge edge;
    ASSERT_TRUE(edge.ok());
    for (size_t n : {0, 1, 3, 4, 5, 17, 64}) {
        unsigned char *p = edge.endingWith(n);
        std::memset(p, 'x', n);
        EXPECT_EQ(lib_memchr(p, 'y', n), nullptr);
        EXPECT_EQ(lib_memcount(p, 'x', n), n);
        EXPECT_EQ(lib_memcmp(p, p, n), 0);
        EXPECT_EQ(lib_memdif(p, p, n), static_cast<size_t>(-1));
        EXPECT_EQ(lib_bcmp(p, p, n), 0);
    }
}

// Areas that end at a page without access, of every length up to beyond
// the blocks of 16 and 64 bytes that the routines read at a time, against
// a second area at every position of its own block.
TEST(MemorySearch, BlockReadsStopAtThePageOfTheLastByte)
{
    PageEdge edge(2);
    ASSERT_TRUE(edge.ok());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 150; ++n)
        lengths.push_back(n);
    for (size_t n : {4095, 4096, 4097, 4111, 4112, 4160, 5000})
        lengths.push_back(n);
    for (size_t n : lengths) {
        unsigned char *p = edge.endingWith(n);
        std::memset(p, 'x', n);
        ASSERT_EQ(lib_memchr(p, 'y', n), nullptr) << n;
        if (n) {
            p[n - 1] = 'y';
            ASSERT_EQ(lib_memchr(p, 'y', n), p + n - 1) << n;
            ASSERT_EQ(lib_memchr(p, 'y', n - 1), nullptr) << n;
            p[n - 1] = 'x';
        }
        for (size_t shift = 0; shift < 16; ++shift) {
            Guarded other(n + 1, shift);
            std::memset(other.data(), 'x', n);
            ASSERT_EQ(lib_memcmp(p, other.data(), n), 0) << n << " " << shift;
            ASSERT_EQ(lib_memcmp(other.data(), p, n), 0) << n << " " << shift;
            if (n) {
                other.data()[n - 1] = 'a';
                ASSERT_EQ(lib_memcmp(p, other.data(), n), 'x' - 'a') << n << " " << shift;
                ASSERT_EQ(lib_memcmp(other.data(), p, n), 'a' - 'x') << n << " " << shift;
            }
        }
        // A backward move whose source ends at the edge; the destination
        // lies 1 to 19 bytes above it.
        for (size_t delta = 1; delta < 20 && delta <= n; delta += 6) {
            unsigned char *src = p, *dst = p + delta;
            size_t m = n - delta;
            for (size_t i = 0; i < n; ++i)
                p[i] = static_cast<unsigned char>(i * 7);
            ASSERT_EQ(lib_memmove(dst, src, m), dst);
            for (size_t i = 0; i < m; ++i)
                ASSERT_EQ(dst[i], static_cast<unsigned char>(i * 7)) << n << " " << delta << " at " << i;
            for (size_t i = 0; i < delta; ++i)
                ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7));
        }
        ASSERT_TRUE(directionFlagClear());
    }
}

// The SSE2 forms run where the processor has SSE2, unless LIBC_NO_SSE2
// keeps the forms over the string instructions; the tests of this driver
// run once in each way.
TEST(StringForms, ChosenFromTheProcessorAndTheSetting)
{
    const auto *flag = static_cast<const unsigned char *>(dlsym(RTLD_DEFAULT, "__libc_gfStrSse2"));
    ASSERT_NE(flag, nullptr);
    unsigned eax, ebx, ecx, edx;
    bool sse2 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
    EXPECT_EQ(*flag, sse2 && !std::getenv("LIBC_NO_SSE2") ? 1 : 0);
}

// --- exchanges, byte pairs and bits -------------------------------------

TEST(MemorySwap, WordsAndTail)
{
    Random rnd(7);
    for (int round = 0; round < 300; ++round) {
        size_t n = rnd.length(300);
        Guarded a(n, rnd.below(4)), b(n, rnd.below(4));
        rnd.fill(a.data(), n, 256, true);
        rnd.fill(b.data(), n, 256, true);
        Bytes wantA(b.data(), b.data() + n), wantB(a.data(), a.data() + n);
        lib_memswap(a.data(), b.data(), n);
        ASSERT_EQ(Bytes(a.data(), a.data() + n), wantA) << "n=" << n;
        ASSERT_EQ(Bytes(b.data(), b.data() + n), wantB) << "n=" << n;
        ASSERT_TRUE(a.guardsIntact() && b.guardsIntact());
    }
}

TEST(MemorySwab, PairsExchangedOddByteIgnored)
{
    struct Case {
        int n;
        const char *want;  // the 6 destination bytes afterwards
    } cases[] = {
        {6, "badcfe"},
        {5, "badc##"},  // the fifth byte stays untouched
        {1, "######"},
        {0, "######"},
        {-2, "######"},    // negative: nothing
        {-5, "######"},
    };
    for (auto &c : cases) {
        char dst[6];
        std::memset(dst, '#', sizeof dst);
        lib_swab("abcdef", dst, c.n);
        EXPECT_EQ(std::string(dst, 6), std::string(c.want, 6)) << "n=" << c.n;
    }
}

TEST(MemoryBits, Ffs)
{
    struct Case {
        int i, want;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 1}, {0x80, 8}, {0x10000, 17},
        {static_cast<int>(0x80000000u), 32}, {-1, 1}, {0x60, 6},
    };
    for (auto &c : cases)
        EXPECT_EQ(lib_ffs(c.i), c.want) << c.i;
}

// --- binding -------------------------------------------------------------

// The compiler's own calls bind to the library's routines under hidden
// names; corvx0.dll must not offer memcpy and its kin to others.
TEST(MemoryBinding, CompilerHelpersStayInside)
{
    void *lib = dlopen("corvx0.dll", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    Dl_info info;
    for (const char *name : {"memcpy", "memmove", "memset", "memcmp"}) {
        void *sym = dlsym(lib, name);
        if (sym && dladdr(sym, &info))
            EXPECT_EQ(std::strstr(info.dli_fname, "corvx0.dll"), nullptr) << name << " is exported";
        std::string exported = std::string("_std_") + name;
        void *std = dlsym(lib, exported.c_str());
        ASSERT_NE(std, nullptr) << exported;
        ASSERT_TRUE(dladdr(std, &info));
        EXPECT_NE(std::strstr(info.dli_fname, "corvx0.dll"), nullptr) << exported;
    }
    dlclose(lib);
}

// Every routine the drivers call is the library's: the host's C library
// defines several of the same names (bzero, index, __strndup and more),
// and one missing from the library's exports would be tested in its place.
TEST(MemoryBinding, EveryRoutineIsTheLibrarysOwn)
{
    for (const char *name : kCorvx0StringSymbols) {
        void *sym = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(sym, nullptr) << name;
        Dl_info info;
        ASSERT_TRUE(dladdr(sym, &info)) << name;
        EXPECT_NE(std::strstr(info.dli_fname, "corvx0.dll"), nullptr) << name << " comes from " << info.dli_fname;
    }
}
