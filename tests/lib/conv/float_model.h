// The model of the readers: a decimal number rounded to a binary format
// with exact integer arithmetic of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

// A non-negative integer, 32-bit words, least significant first.
struct Nat {
    std::vector<uint32_t> w;

    void trim() { while (!w.empty() && w.back() == 0) w.pop_back(); }
    bool zero() const { return w.empty(); }
    int bits() const { return w.empty() ? 0 : 32 * int(w.size()) - __builtin_clz(w.back()); }
    bool bit(int i) const { return i >= 0 && i / 32 < int(w.size()) && (w[i / 32] >> (i % 32) & 1); }
};

inline void mulAdd(Nat &a, uint32_t m, uint32_t add)
{
    uint64_t carry = add;
    for (uint32_t &x : a.w) {
        uint64_t t = uint64_t(x) * m + carry;
        x = uint32_t(t);
        carry = t >> 32;
    }
    if (carry)
        a.w.push_back(uint32_t(carry));
}

inline Nat shl(const Nat &a, int n)
{
    Nat r;
    r.w.assign(n / 32, 0);
    uint32_t carry = 0;
    const int s = n % 32;
    for (uint32_t x : a.w) {
        r.w.push_back(x << s | carry);
        carry = s ? x >> (32 - s) : 0;
    }
    r.w.push_back(carry);
    r.trim();
    return r;
}

inline int cmp(const Nat &a, const Nat &b)
{
    if (a.w.size() != b.w.size())
        return a.w.size() < b.w.size() ? -1 : 1;
    for (size_t i = a.w.size(); i-- > 0;)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

inline void subInPlace(Nat &a, const Nat &b)
{
    int64_t borrow = 0;
    for (size_t i = 0; i < a.w.size(); ++i) {
        int64_t t = int64_t(a.w[i]) - (i < b.w.size() ? b.w[i] : 0) - borrow;
        borrow = t < 0;
        a.w[i] = uint32_t(t);
    }
    a.trim();
}

// q = floor(n / d) for a quotient of at most 64 bits; n keeps the rest.
inline uint64_t divSmallQuotient(Nat &n, const Nat &d)
{
    uint64_t q = 0;
    for (int i = n.bits() - d.bits(); i >= 0; --i) {
        Nat t = shl(d, i);
        if (cmp(n, t) >= 0) {
            subInPlace(n, t);
            q |= uint64_t(1) << i;
        }
    }
    return q;
}

struct Format {
    int nbits, emin, emax;
};
constexpr Format kFloat = {24, -149, 104};
constexpr Format kDouble = {53, -1074, 971};
constexpr Format kX87 = {64, -16445, 16320};

enum Rounding { kTowardZero, kNearest, kAway };

// The rounded magnitude: significand m with exponent e of its last bit,
// or an overflow.
struct Rounded {
    bool overflow;
    uint64_t m;
    long e;
};

// digits * 10^e10 rounded to the format.
inline Rounded round(const std::string &digits, long e10, const Format &f, Rounding r)
{
    Nat num, den;
    den.w.push_back(1);
    for (char c : digits)
        mulAdd(num, 10, uint32_t(c - '0'));
    num.trim();
    if (num.zero())
        return {false, 0, f.emin};
    for (long i = 0; i < e10; ++i)
        mulAdd(num, 10, 0);
    for (long i = 0; i < -e10; ++i)
        mulAdd(den, 10, 0);
    // The exponent that leaves nbits bits in the quotient, or emin.
    long e = long(num.bits()) - den.bits() - f.nbits;
    for (;;) {
        if (e < f.emin)
            e = f.emin;
        Nat n = e < 0 ? shl(num, int(-e)) : num;
        Nat d = e > 0 ? shl(den, int(e)) : den;
        if (n.bits() > d.bits() + f.nbits || cmp(n, shl(d, f.nbits)) >= 0) {
            ++e;
            continue;
        }
        uint64_t q = divSmallQuotient(n, d);
        if (e > f.emin && !(q >> (f.nbits - 1))) {
            --e;
            continue;
        }
        // n is the rest: compare twice of it with d.
        int half = n.zero() ? -2 : cmp(shl(n, 1), d);   // -2: exact
        bool up = r == kAway ? half != -2 : r == kNearest ? (half > 0 || (half == 0 && (q & 1))) : false;
        if (up) {
            ++q;
            if (f.nbits < 64 ? (q >> f.nbits) != 0 : q == 0) {
                q = uint64_t(1) << (f.nbits - 1);
                ++e;
            }
        }
        if (e > f.emax)
            return {true, 0, 0};
        return {false, q, e};
    }
}

inline uint64_t doubleBits(const Rounded &v, bool negative, bool maxOnOverflow)
{
    uint64_t u;
    if (v.overflow)
        u = maxOnOverflow ? 0x7fefffffffffffffULL : 0x7ff0000000000000ULL;
    else if (v.m >> 52)
        u = uint64_t(v.e + 1075) << 52 | (v.m & 0xfffffffffffffULL);
    else
        u = v.m;
    return u | (negative ? 1ULL << 63 : 0);
}

inline uint32_t floatBits(const Rounded &v, bool negative)
{
    uint32_t u;
    if (v.overflow)
        u = 0x7f800000;
    else if (v.m >> 23)
        u = uint32_t(v.e + 150) << 23 | uint32_t(v.m & 0x7fffff);
    else
        u = uint32_t(v.m);
    return u | (negative ? 0x80000000u : 0);
}

// The exponent word and significand of an x87 value.
inline std::pair<unsigned, uint64_t> x87Bits(const Rounded &v, bool negative)
{
    unsigned ex;
    uint64_t m;
    if (v.overflow) {
        ex = 0x7fff;
        m = 1ULL << 63;
    } else if (v.m >> 63) {
        ex = unsigned(v.e + 16446);
        m = v.m;
    } else {
        ex = 0;
        m = v.m;
    }
    return {ex | (negative ? 0x8000u : 0), m};
}

}  // namespace model

namespace model {

// n / w, the remainder returned.
inline uint32_t divWord(Nat &n, uint32_t w)
{
    uint64_t r = 0;
    for (size_t i = n.w.size(); i-- > 0;) {
        uint64_t t = r << 32 | n.w[i];
        n.w[i] = uint32_t(t / w);
        r = t % w;
    }
    n.trim();
    return uint32_t(r);
}

inline std::string decimal(Nat n)
{
    std::string s;
    while (!n.zero()) {
        uint32_t chunk = divWord(n, 1000000000u);
        for (int i = 0; i < 9; ++i) {
            s.insert(s.begin(), char('0' + chunk % 10));
            chunk /= 10;
        }
    }
    size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

// Every significant digit of m * 2^e; *pDecpt gets the place of the point
// (the value is 0.d1d2... * 10^decpt).
inline std::string exactDigits(uint64_t m, long e, int *pDecpt)
{
    Nat n;
    n.w = {uint32_t(m), uint32_t(m >> 32)};
    n.trim();
    long places = 0;
    if (e >= 0) {
        n = shl(n, int(e));
    } else {
        for (long i = 0; i < -e; ++i)
            mulAdd(n, 5, 0);
        places = e;     // m * 5^-e * 10^e
    }
    std::string s = decimal(n);
    *pDecpt = int(long(s.size()) + places);
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    return s;
}

// The digits rounded half to even to count significant digits (count > 0),
// trailing zeros dropped; *pDecpt moves up on a carry out of the first.
inline std::string roundDigits(std::string s, int count, int *pDecpt)
{
    if (int(s.size()) <= count)
        return s;
    bool up = s[count] > '5' || (s[count] == '5' && (s.find_first_not_of('0', count + 1) != std::string::npos ||
                                                      ((s[count - 1] - '0') & 1)));
    s.resize(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && s[i] == '9')
            s[i--] = '0';
        if (i < 0) {
            s.insert(s.begin(), '1');
            s.pop_back();
            ++*pDecpt;
        } else {
            ++s[i];
        }
    }
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    return s;
}

}  // namespace model
