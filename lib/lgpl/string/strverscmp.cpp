// __strverscmp: compares strings that hold version numbers, so that
// "item9" < "item10", "000" < "00" < "01" and "1.01" < "1.1".
//
// Both strings are walked while they agree, in a small state machine over
// the classes of the characters seen (a non-digit, a digit 1-9, or "0");
// at the first difference the state and the classes of the two differing
// characters choose how to order them: by the characters, by the lengths
// of the digit runs that start there, or outright.
#include <string.h>

namespace {

enum Class { NonDigit = 0, Digit = 1, Zero = 2 };

// The digit class of the current locale. ISO C fixes the decimal digits to
// "0" to "9" in every locale, so the test needs no table.
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int classOf(unsigned char c)
{
    return c == '0' ? Zero : isDigit(c) ? Digit : NonDigit;
}

// States, scaled by 3 so that state + class indexes the tables.
enum State { Normal = 0, Integral = 3, Fraction = 6, Zeros = 9 };

// The next state from (state + class of the previous character).
constexpr unsigned char kNext[12] = {
    /* Normal   */ Normal, Integral, Zeros,
    /* Integral */ Normal, Integral, Integral,
    /* Fraction */ Normal, Fraction, Fraction,
    /* Zeros    */ Normal, Fraction, Zeros,
};

// What the first difference means, indexed by (state + class of c1) * 3 +
// class of c2.
enum Result : signed char { Cmp = 2, Len = 3, Less = -1, Greater = 1 };

constexpr signed char kResult[36] = {
    /* Normal, non-digit   */ Cmp, Cmp, Cmp,
    /* Normal, digit       */ Cmp, Len, Cmp,
    /* Normal, "0"         */ Cmp, Cmp, Cmp,
    /* Integral, non-digit */ Cmp, Less, Less,
    /* Integral, digit     */ Greater, Len, Len,
    /* Integral, "0"       */ Greater, Len, Len,
    /* Fraction, non-digit */ Cmp, Cmp, Cmp,
    /* Fraction, digit     */ Cmp, Len, Cmp,
    /* Fraction, "0"       */ Cmp, Cmp, Cmp,
    /* Zeros, non-digit    */ Cmp, Greater, Greater,
    /* Zeros, digit        */ Less, Cmp, Cmp,
    /* Zeros, "0"          */ Less, Cmp, Cmp,
};

}  // namespace

int __strverscmp(const char *a, const char *b)
{
    if (a == b)
        return 0;
    auto *p1 = reinterpret_cast<const unsigned char *>(a);
    auto *p2 = reinterpret_cast<const unsigned char *>(b);
    unsigned char c1 = *p1, c2 = *p2;
    int state = Normal + classOf(c1);
    while (c1 == c2) {
        if (c1 == '\0')
            return 0;
        state = kNext[state];
        c1 = *++p1;
        c2 = *++p2;
        state += classOf(c1);
    }
    const int diff = c1 - c2;
    switch (kResult[state * 3 + classOf(c2)]) {
    case Cmp:
        return diff;
    case Len: {
        // The longer digit run is the greater number.
        while (isDigit(*p1)) {
            if (!isDigit(*p2))
                return 1;
            ++p1;
            ++p2;
        }
        return isDigit(*p2) ? -1 : diff;
    }
    case Less:
        return -1;
    default:
        return 1;
    }
}
