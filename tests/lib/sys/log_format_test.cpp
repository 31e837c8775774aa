// The log's bounded formatter, compiled into the test as it stands.
#include <gtest/gtest.h>

#include <string>

#include "sys/log_format.h"

using corvx0::log::formatV;

namespace {

// Formats into a buffer with eight # characters behind the size that formatV is told of. A # at
// buffer[size] shows that it stopped in time, and the spare characters make that index valid even
// for size 0.
std::string format(size_t size, const char *fmt, ...)
{
    std::string buffer(size + 8, '#');
    va_list args;
    va_start(args, fmt);
    size_t n = formatV(buffer.data(), size, fmt, args);
    va_end(args);
    // The result leaves out the terminator, so it stays below size. With size 0 there is no room
    // for a terminator, and buffer[n] would be the guard.
    if (size) {
        EXPECT_LT(n, size);
        EXPECT_EQ(buffer[n], '\0') << "not terminated";
    } else {
        EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    return buffer.substr(0, n);
}

#define F(...) format(256, __VA_ARGS__)

TEST(LogFormat, Integers)
{
    // Some rules are easy to lose: a precision switches off zero padding ("%08.3d" of 7 gives five
    // blanks and 007), zero gets no 0x, and a negative * width aligns left. The last case puts a
    // 64-bit argument between two ints; reading it with the wrong size would spoil the 3.
    struct {
        std::string got, want;
    } cases[] = {
        {F("%d", 0), "0"},
        {F("%d|%i", -42, 42), "-42|42"},
        {F("%d", int(0x80000000)), "-2147483648"},
        {F("%u", 0xFFFFFFFFu), "4294967295"},
        {F("%x %X", 0xBEEFu, 0xBEEFu), "beef BEEF"},
        {F("%o", 8u), "10"},
        {F("%#x %#X %#o", 0x1Fu, 0x1Fu, 8u), "0x1f 0X1F 010"},
        {F("%#x %#o", 0u, 0u), "0 0"},
        {F("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
        {F("%+d %+d % d", 5, -5, 5), "+5 -5  5"},
        {F("%.4d|%8.3d|%-8.3x|", 7, -7, 0xAu), "0007|    -007|00a     |"},
        {F("%.0d|%.0x", 0, 0u), "|"},
        {F("%08.3d", 7), "     007"},
        {F("%#010x", 0xABCu), "0x00000abc"},
        {F("%*d|%-*d|%*d", 4, 1, 4, 2, -4, 3), "   1|2   |3   "},
        {F("%.*d", 3, 5), "005"},
        {F("%+u % x", 3u, 3u), "3 3"},
        {F("%hhd %hd %Hd %ld %td %zu", 1, 2, 3, 4L, 5, size_t(6)), "1 2 3 4 5 6"},
        {F("%lld %llx", -1234567890123LL, 0x123456789ABCDEFull), "-1234567890123 123456789abcdef"},
        {F("%Lu %jd", 18446744073709551615ull, (long long)(-9223372036854775807LL - 1)),
         "18446744073709551615 -9223372036854775808"},
        {F("%d %lld %d", 1, 2LL, 3), "1 2 3"},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(LogFormat, PointersCharactersAndStrings)
{
    // A width given to %p is filled with zeros after the 0x, so "%12p" of 0x10 has ten digits. %s
    // prints <NULL> not just for null but also for low addresses such as 0x1234 and 0xFFFF.
    struct {
        std::string got, want;
    } cases[] = {
        {F("%p", (void *)0x1234), "0x00001234"},
        {F("%p", (void *)0), "0x00000000"},
        {F("%p", (void *)0xDEADBEEF), "0xdeadbeef"},
        {F("%12p|%-12p|", (void *)0x10, (void *)0x10), "0x0000000010|0x10        |"},
        {F("%c%c%3c%-3c|", 'a', 'b', 'c', 'd'), "ab  cd  |"},
        {F("%s|%8s|%-8s|", "abc", "abc", "abc"), "abc|     abc|abc     |"},
        {F("%.2s|%6.2s|%.*s|", "abcdef", "abcdef", 3, "abcdef"), "ab|    ab|abc|"},
        {F("%s", ""), ""},
        {F("%s|%8s", (char *)nullptr, (char *)0x1234), "<NULL>|  <NULL>"},
        {F("%s", (char *)0xFFFF), "<NULL>"},
        {F("100%% %%d"), "100% %d"},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(LogFormat, HexDumpConversion)
{
    // The number of bytes comes from the precision (.6) or the width (2) and is 4 when neither is
    // given.
    static const unsigned char bytes[] = {0x00, 0x7F, 0xA5, 0xFF, 0x10, 0x20};
    EXPECT_EQ(F("%Zhd", bytes), "00 7f a5 ff");
    EXPECT_EQ(F("%.6Zxd|", bytes), "00 7f a5 ff 10 20|");
    EXPECT_EQ(F("%2Z.d", bytes), "00 7f");
    EXPECT_EQ(F("%Zhd", (unsigned char *)0x100), "<NULL>");
}

TEST(LogFormat, UnknownConversionsPrintNothingAndTakeNoArgument)
{
    EXPECT_EQ(F("a%qb%yc%d", 7), "abc7");
    // %f and %e take no argument, so 9 is still there for %d.
    EXPECT_EQ(F("%f|%e|%d", 9), "||9");
    EXPECT_EQ(F("end%"), "end");
    EXPECT_EQ(F("end%5"), "end");
}

TEST(LogFormat, StopsOneBeforeTheEndAndTerminates)
{
    EXPECT_EQ(format(1, "abc"), "");
    EXPECT_EQ(format(4, "abcdef"), "abc");
    EXPECT_EQ(format(4, "%s", "abcdef"), "abc");
    EXPECT_EQ(format(6, "%08x", 0x1234u), "00001");
    EXPECT_EQ(format(5, "%-10s|", "ab"), "ab  ");
    EXPECT_EQ(format(0, "abc"), "");
    std::string exact = format(7, "%d", 123456);
    EXPECT_EQ(exact, "123456");
    // Huge widths and precisions fill the buffer and stop.
    EXPECT_EQ(format(8, "%99999999999d|", 5), "       ");
    // This width is the lowest int, which cannot be negated as an int. It still counts as aligned
    // left and fills the seven places.
    EXPECT_EQ(format(8, "%*d", -2147483647 - 1, 5), "5      ");
    EXPECT_EQ(format(8, "%.*d", 2147483647, 5), "0000000");
    EXPECT_EQ(format(8, "%-2000000000s|", "ab"), "ab     ");
    std::string longer(600, 'x');
    EXPECT_EQ(format(512, "%s", longer.c_str()).size(), 511u);
}

}  // namespace
