// The library's floating-point control and classification entry points,
// as a host driver reaches them.
#pragma once

#include <cstring>

extern "C" {
unsigned _control87(unsigned, unsigned);
unsigned _clear87(void);
unsigned _status87(void);
void _fpreset(void);
int _fxam(double);
int _fxaml(long double);
int __flt_rounds(void);
int __fpclassifyf(float);
int __fpclassifyd(double);
int __fpclassifyl(long double);
int isinf(double) __asm__("isinf");
int __isinff(float);
int __isinfl(long double);
}

// An 80-bit value from its exponent word and significand.
inline long double x87Value(unsigned short usSignExp, unsigned long long uMant)
{
    long double e = 0;
    std::memcpy(&e, &uMant, 8);
    std::memcpy(reinterpret_cast<char *>(&e) + 8, &usSignExp, 2);
    return e;
}

// Sets the x87 rounding field for the life of the object.
class RoundingScope {
public:
    explicit RoundingScope(unsigned uField) : m_uOld(_control87(uField << 10, 0x0c00)) {}
    ~RoundingScope() { _control87(m_uOld, 0x0c00); }
private:
    unsigned m_uOld;
};
