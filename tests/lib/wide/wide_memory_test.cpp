// The wide memory routines and wcslen of corvx0: edge cases of the pair
// and single-unit steps, and randomised lengths, alignments and overlaps
// compared with plain loops.
#include <gtest/gtest.h>

#include <vector>

#include "corvx0_wide.h"
#include "test_buffers.h"

using strtest::directionFlagClear;
using strtest::PageEdge;
using strtest::Random;

namespace {

// A unit area with guard units on both sides, placed `offset` units after
// a 4-byte boundary so that pairs of units straddle words either way.
class WideGuarded {
public:
    static constexpr size_t kGuard = 16;
    // The two bytes of the pattern differ, so a guard unit with only one half overwritten, or with
    // its halves swapped, no longer matches.
    static constexpr wunit kPattern = 0xA55A;

    // The area itself also starts out filled with the pattern. The length is computed from the
    // parameters because units_ is initialised before offset_ and size_.
    WideGuarded(size_t size, size_t offset) : units_(kGuard + offset + size + kGuard, kPattern), offset_(offset), size_(size) {}

    // The leading guard is 32 bytes, a whole number of words, so the offset alone decides the
    // position in a word: offset 1 puts the area 34 bytes into the vector, halfway through a word.
    wunit *data() { return units_.data() + kGuard + offset_; }

    // The units skipped by the offset count as guards too. With offset 1 and size 3 the area is
    // units 17 to 19, and units 0 to 16 and 20 to 35 must still hold the pattern.
    bool guardsIntact() const
    {
        for (size_t i = 0; i < units_.size(); ++i) {
            const bool inside = i >= kGuard + offset_ && i < kGuard + offset_ + size_;
            if (!inside && units_[i] != kPattern)
                return false;
        }
        return true;
    }

private:
    std::vector<wunit> units_;
    size_t offset_;
    size_t size_;
};

// The default alphabet stands for the whole range of a unit, 0 included. A smaller one counts up
// from 'a', which gives frequent repeats and no zero unit, as the searches and wcslen need.
void fillUnits(Random &rnd, wunit *p, size_t n, unsigned alphabet = 0x10000)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<wunit>(alphabet == 0x10000 ? rnd.below(0x10000) : 'a' + rnd.below(alphabet));
}

// Reference loops.
int refCompare(const wunit *a, const wunit *b, size_t n)
{
    // Both units widen to int before the subtraction, so the result lies between -0xFFFF and
    // 0xFFFF and cannot overflow: 0x0001 against 0xFFFF gives -0xFFFE.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    return 0;
}

const wunit *refFind(const wunit *p, wunit c, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] == c)
            return p + i;
    return nullptr;
}

// The length comes from the vector, so a must have at least b.size() readable units.
bool sameUnits(const wunit *a, const std::vector<wunit> &b)
{
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

}  // namespace

// --- wmemcpy ------------------------------------------------------------

TEST(WideCopy, EveryLengthUpToNineAtEveryWordPosition)
{
    // Lengths 0 to 9 cover no pair, a lone unit, and several pairs with and without an odd unit
    // left over; da and sa combine both word positions of destination and source.
    for (size_t n = 0; n <= 9; ++n) {
        for (size_t da = 0; da < 2; ++da) {
            for (size_t sa = 0; sa < 2; ++sa) {
                WideGuarded src(n, sa), dst(n, da);
                // The values differ from each other and from the guard pattern, so a skipped,
                // repeated or shifted unit shows up in the comparison.
                for (size_t i = 0; i < n; ++i)
                    src.data()[i] = static_cast<wunit>(0xF000 + i);
                EXPECT_EQ(lib_wmemcpy(dst.data(), src.data(), n), dst.data());
                // The x86 calling conventions require the direction flag to be clear on return; if
                // it stayed set, later string instructions in the caller would run backwards.
                EXPECT_TRUE(directionFlagClear());
                EXPECT_EQ(refCompare(dst.data(), src.data(), n), 0) << "n=" << n;
                EXPECT_TRUE(dst.guardsIntact()) << "n=" << n << " dst+" << da << " src+" << sa;
            }
        }
    }
}

TEST(WideCopy, RandomLengthsAndAlignments)
{
    Random rnd(11);
    for (int round = 0; round < 500; ++round) {
        const size_t n = rnd.length(900), da = rnd.below(4), sa = rnd.below(4);
        WideGuarded src(n, sa), dst(n, da);
        fillUnits(rnd, src.data(), n);
        ASSERT_EQ(lib_wmemcpy(dst.data(), src.data(), n), dst.data());
        ASSERT_TRUE(directionFlagClear());
        ASSERT_EQ(refCompare(dst.data(), src.data(), n), 0) << "n=" << n;
        ASSERT_TRUE(dst.guardsIntact()) << "n=" << n;
    }
}

// --- wmemmove -----------------------------------------------------------

// Moves n units from offset `from` to offset `to` inside one buffer and
// compares with a copy made through a separate area.
void checkMove(Random &rnd, size_t n, size_t from, size_t to, size_t align)
{
    // The buffer must hold both ranges: 5 units moved from 0 to 3 need a span of 8.
    const size_t span = (from > to ? from : to) + n;
    WideGuarded area(span, align);
    fillUnits(rnd, area.data(), span);
    // Both copies are taken before the move. The moved units have storage of their own, so overlap
    // cannot disturb the expected result.
    std::vector<wunit> expected(area.data(), area.data() + span);
    std::vector<wunit> moved(area.data() + from, area.data() + from + n);
    for (size_t i = 0; i < n; ++i)
        expected[to + i] = moved[i];
    ASSERT_EQ(lib_wmemmove(area.data() + to, area.data() + from, n), area.data() + to);
    ASSERT_TRUE(directionFlagClear());
    // The whole span is compared, not just the destination: moving 4 units from 0 to 1 must leave
    // unit 0 as it was.
    ASSERT_TRUE(sameUnits(area.data(), expected)) << "n=" << n << " from=" << from << " to=" << to;
    ASSERT_TRUE(area.guardsIntact()) << "n=" << n << " from=" << from << " to=" << to;
}

// Here the copy must start at the last unit, since a forward one would overwrite source units
// before reading them. A failed ASSERT inside checkMove only leaves checkMove, so the remaining
// combinations still run.
TEST(WideMove, OverlapWithTheDestinationAboveTheSource)
{
    Random rnd(12);
    // Distances of one unit (pairs overlap by half a word) up to more than n.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 31u, 64u, 257u})
        for (size_t distance : {1u, 2u, 3u, 4u, 7u})
            for (size_t align = 0; align < 2; ++align)
                checkMove(rnd, n, 0, distance, align);
}

// The opposite case: with from = 1 and to = 0, a copy starting at the end would store into unit n
// - 1 before that unit had been read.
TEST(WideMove, OverlapWithTheDestinationBelowTheSource)
{
    Random rnd(13);
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 31u, 64u, 257u})
        for (size_t distance : {1u, 2u, 3u, 4u, 7u})
            for (size_t align = 0; align < 2; ++align)
                checkMove(rnd, n, distance, 0, align);
}

TEST(WideMove, RandomMovesInsideOneBuffer)
{
    Random rnd(14);
    for (int round = 0; round < 600; ++round) {
        const size_t n = rnd.length(500);
        // Adding 8 keeps the bound above zero when n is 0 and lets the ranges overlap either way,
        // coincide or lie apart. The order in which the three draws are evaluated is left to the
        // compiler, so use the printed from and to to identify a failing move.
        checkMove(rnd, n, rnd.below(n + 8), rnd.below(n + 8), rnd.below(8));
    }
}

TEST(WideMove, ZeroUnitsAndTheSameArea)
{
    wunit units[4] = {1, 2, 3, 4};
    // A count of zero still returns the destination, here units + 1, and not the source.
    EXPECT_EQ(lib_wmemmove(units + 1, units, 0), units + 1);
    EXPECT_EQ(lib_wmemmove(units, units, 4), units);
    EXPECT_EQ(units[0], 1);
    EXPECT_EQ(units[3], 4);
    EXPECT_TRUE(directionFlagClear());
}

// --- wmemset ------------------------------------------------------------

TEST(WideSet, StoresTheWholeUnitIntoEveryPosition)
{
    Random rnd(15);
    // 0x0041 and 0x4100 are byte swaps of each other, so a fill that repeats one byte or exchanges
    // the halves fails on them; 0 and 0xFFFF alone would not show it.
    for (wunit c : {wunit(0), wunit(0x0041), wunit(0x4100), wunit(0x8000), wunit(0xFFFF)}) {
        for (size_t n = 0; n <= 9; ++n) {
            for (size_t align = 0; align < 2; ++align) {
                WideGuarded area(n, align);
                EXPECT_EQ(lib_wmemset(area.data(), c, n), area.data());
                EXPECT_TRUE(directionFlagClear());
                EXPECT_EQ(refFind(area.data(), c, n), n ? area.data() : nullptr);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(area.data()[i], c) << "n=" << n << " i=" << i;
                EXPECT_TRUE(area.guardsIntact()) << "n=" << n;
            }
        }
    }
    for (int round = 0; round < 200; ++round) {
        const size_t n = rnd.length(900);
        const wunit c = static_cast<wunit>(rnd.below(0x10000));
        WideGuarded area(n, rnd.below(2));
        lib_wmemset(area.data(), c, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(area.data()[i], c);
        ASSERT_TRUE(area.guardsIntact());
    }
}

// --- wmemchr ------------------------------------------------------------

TEST(WideFind, ReturnsTheUnitAddressNeverAnOddOne)
{
    // The unit sought stands at 3 and again at 4, and the first must win. Its distance in bytes is
    // 3 * 2 = 6.
    const wunit units[] = {u'a', u'b', u'c', u'x', u'x', u'e'};
    const wunit *got = lib_wmemchr(units, u'x', 6);
    EXPECT_EQ(got, units + 3);
    EXPECT_EQ(reinterpret_cast<const char *>(got) - reinterpret_cast<const char *>(units), 6);
    EXPECT_TRUE(directionFlagClear());
}

TEST(WideFind, Table)
{
    // The halves of a unit never match on their own: 0x4100 holds the byte
    // 0x41 and 0x0041 holds 0x41 too, in the other half.
    const wunit units[] = {0x4100, 0x0041, 0xFFFF, 0x0000, 0x8001};
    struct Case {
        wunit c;
        size_t n;
        int index;  // -1: not found
    } cases[] = {
        {0x0041, 5, 1}, {0x4100, 5, 0}, {0x4141, 5, -1}, {0x0041, 1, -1}, {0xFFFF, 5, 2},
        {0x0000, 5, 3}, {0x8001, 5, 4}, {0x8001, 4, -1}, {0x4100, 0, -1}, {0x0100, 5, -1},
    };
    // The first two units lie in memory as the bytes 00 41 41 00, so 0x4141 appears only across
    // their boundary, at an odd address, and must not be found. 0x0100 lies likewise across the
    // last two. The search for 0x8001 with n = 4 stops one unit short of it.
    for (const auto &k : cases) {
        const wunit *want = k.index < 0 ? nullptr : units + k.index;
        EXPECT_EQ(lib_wmemchr(units, k.c, k.n), want) << "c=" << unsigned(k.c) << " n=" << k.n;
    }
}

TEST(WideFind, RandomAgainstAPlainLoop)
{
    Random rnd(16);
    for (int round = 0; round < 600; ++round) {
        const size_t n = rnd.length(600);
        // The extra unit is filled as well, so a match just past the limit must be ignored, and
        // the storage is not empty when n is 0.
        std::vector<wunit> units(n + 1);
        fillUnits(rnd, units.data(), n + 1, 12);
        // The units run over 12 letters and the sought one over 14, so some rounds look for a
        // letter that cannot occur.
        const wunit c = static_cast<wunit>('a' + rnd.below(14));
        ASSERT_EQ(lib_wmemchr(units.data(), c, n), refFind(units.data(), c, n)) << "n=" << n;
    }
}

// Areas and strings that end at a page without access, of every length up
// to beyond several blocks of eight units, at every unit of a block, and
// against a second area at every unit of its block.
TEST(WideFind, BlockReadsStopAtThePageOfTheLastUnit)
{
    PageEdge edge(2);
    ASSERT_TRUE(edge.ok());
    for (size_t n = 0; n <= 70; ++n) {
        auto *units = reinterpret_cast<wunit *>(edge.endingWith((n + 1) * sizeof(wunit)));
        // All values are distinct, so the last one can be found only at n - 1, and each has 0x41
        // as its upper byte for the search below.
        for (size_t i = 0; i < n; ++i)
            units[i] = static_cast<wunit>(0x4100 + i);
        units[n] = 0;
        ASSERT_EQ(lib_wcslen(units), n);
        ASSERT_EQ(lib_wmemchr(units, 0x0041, n + 1), nullptr);  // a byte of a unit is no unit
        ASSERT_EQ(lib_wmemchr(units, 0, n + 1), units + n);
        // One unit less leaves the terminator outside the limit, so the same search finds nothing.
        ASSERT_EQ(lib_wmemchr(units, 0, n), nullptr);
        if (n)
            ASSERT_EQ(lib_wmemchr(units, static_cast<wunit>(0x4100 + n - 1), n), units + n - 1);
        for (size_t offset = 0; offset < 8; ++offset) {
            WideGuarded other(n + 1, offset);
            lib_wmemcpy(other.data(), units, n + 1);
            ASSERT_EQ(lib_wmemcmp(units, other.data(), n + 1), 0) << n << " " << offset;
            if (n) {
                // Only the last unit before the terminator differs. For n = 1 the result is 0x4100
                // - 0xFFFF = -48895, and the reversed call, which leaves out the terminator, gives
                // 48895.
                other.data()[n - 1] = 0xFFFF;
                ASSERT_EQ(lib_wmemcmp(units, other.data(), n + 1), static_cast<int>(0x4100 + n - 1) - 0xFFFF);
                ASSERT_EQ(lib_wmemcmp(other.data(), units, n), 0xFFFF - static_cast<int>(0x4100 + n - 1));
            }
        }
        // A backward move whose source ends at the edge.
        if (n > 2) {
            // Units 0 to n - 2 go to 2 to n, so the last store lands on the final unit before the
            // edge; from n = 4 on the ranges overlap. The move overwrites the terminator and
            // therefore comes after the other checks; the next length writes its units anew.
            ASSERT_EQ(lib_wmemmove(units + 2, units, n - 1), units + 2);
            for (size_t i = 0; i + 1 < n; ++i)
                ASSERT_EQ(units[i + 2], static_cast<wunit>(0x4100 + i)) << n << " at " << i;
        }
        ASSERT_TRUE(directionFlagClear());
    }
}

TEST(WideFind, StopsAtTheLastUnitBeforeAnInaccessiblePage)
{
    PageEdge edge;
    ASSERT_TRUE(edge.ok());
    for (size_t n : {1u, 2u, 3u, 64u}) {
        auto *units = reinterpret_cast<wunit *>(edge.endingWith(n * sizeof(wunit)));
        for (size_t i = 0; i < n; ++i)
            units[i] = u'a';
        // Without a match the search has to go through all n units, and reading one more would
        // touch the inaccessible page.
        EXPECT_EQ(lib_wmemchr(units, u'b', n), nullptr);
        units[n - 1] = u'b';
        EXPECT_EQ(lib_wmemchr(units, u'b', n), units + n - 1);
    }
}

// --- wmemcmp ------------------------------------------------------------

TEST(WideCompare, EqualAreasGiveZeroWhateverFollows)
{
    // The sixth units differ. At n = 5 the odd last unit must be compared alone, because a
    // comparison by whole pairs would take in 0x1111 and 0x9999.
    const wunit a[] = {1, 2, 3, 4, 5, 0x1111};
    const wunit b[] = {1, 2, 3, 4, 5, 0x9999};
    for (size_t n = 0; n <= 5; ++n)
        EXPECT_EQ(lib_wmemcmp(a, b, n), 0) << "n=" << n;
    EXPECT_TRUE(directionFlagClear());
}

TEST(WideCompare, DifferenceOfTheFirstUnequalUnits)
{
    struct Case {
        std::vector<wunit> a, b;
        int want;
    } cases[] = {
        {{1, 2, 7, 4}, {1, 2, 3, 9}, 4},                // first differs at unit 2 (lower half of a pair)
        {{1, 2, 3, 9}, {1, 2, 3, 4}, 5},                // upper half of the second pair
        {{1, 5, 3}, {1, 2, 9}, 3},                      // upper half of the first pair
        {{1, 2, 3}, {1, 2, 0x8000}, 3 - 0x8000},        // the odd last unit
        {{0xFFFF}, {0x0001}, 0xFFFE},                   // unsigned units
        {{0x0001}, {0xFFFF}, -0xFFFE},
        {{0x0100, 0x0001}, {0x0001, 0x0100}, 0x00FF},   // not compared as bytes or as words
        {{0x0001, 0x0002}, {0x0002, 0x0001}, -1},
    };
    // Each case also runs with its areas exchanged, which must negate the result. The size of a
    // serves for both, so a and b need equal lengths.
    for (const auto &k : cases) {
        EXPECT_EQ(lib_wmemcmp(k.a.data(), k.b.data(), k.a.size()), k.want) << "size=" << k.a.size();
        EXPECT_EQ(lib_wmemcmp(k.b.data(), k.a.data(), k.a.size()), -k.want);
    }
}

TEST(WideCompare, RandomAgainstAPlainLoop)
{
    Random rnd(17);
    for (int round = 0; round < 800; ++round) {
        const size_t n = rnd.length(400);
        WideGuarded a(n, rnd.below(8)), b(n, rnd.below(8));
        fillUnits(rnd, a.data(), n);
        lib_wmemcpy(b.data(), a.data(), n);
        // The check of n comes first because an empty area has no unit to change. Some rounds stay
        // equal, and the new unit may happen to match the old one, so the expected value comes
        // from refCompare.
        if (n && rnd.below(4))
            b.data()[rnd.below(n)] = static_cast<wunit>(rnd.below(0x10000));
        ASSERT_EQ(lib_wmemcmp(a.data(), b.data(), n), refCompare(a.data(), b.data(), n)) << "n=" << n;
        ASSERT_TRUE(directionFlagClear());
    }
}

// --- wcslen -------------------------------------------------------------

TEST(WideLength, CountsUnitsBeforeTheTerminator)
{
    EXPECT_EQ(lib_wcslen(u""), 0u);
    EXPECT_EQ(lib_wcslen(u"a"), 1u);
    EXPECT_EQ(lib_wcslen(u"\u4100\u0041\uFFFF"), 3u);
    // In memory these are the bytes 00 01 01 00 00 FF 00 00. Neither the first zero byte nor the
    // two adjacent ones across units 1 and 2 end the string; only a whole zero unit does.
    const wunit withZeroByteHalves[] = {0x0100, 0x0001, 0xFF00, 0};
    EXPECT_EQ(lib_wcslen(withZeroByteHalves), 3u);
    EXPECT_TRUE(directionFlagClear());
}

TEST(WideLength, RandomLengthsAndATerminatorAtThePageEnd)
{
    Random rnd(18);
    for (int round = 0; round < 300; ++round) {
        const size_t n = rnd.length(700);
        std::vector<wunit> units(n + 1);
        // Letters only, so the zero stored at n is the first one and the length is exactly n.
        fillUnits(rnd, units.data(), n, 26);
        units[n] = 0;
        ASSERT_EQ(lib_wcslen(units.data()), n);
    }
    PageEdge edge;
    ASSERT_TRUE(edge.ok());
    // Here n counts the terminator too: n = 1 is the empty string, whose only unit is the last
    // before the edge.
    for (size_t n : {1u, 2u, 5u}) {
        auto *units = reinterpret_cast<wunit *>(edge.endingWith(n * sizeof(wunit)));
        for (size_t i = 0; i + 1 < n; ++i)
            units[i] = u'z';
        units[n - 1] = 0;
        EXPECT_EQ(lib_wcslen(units), n - 1);
    }
}
