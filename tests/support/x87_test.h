// x87 helpers of the tests that call the library's floating-point entry
// points: an 80-bit value from its fields and a scope that sets the
// rounding field of the control word through the library's _control87.
#pragma once

#include <cstdint>
#include <cstring>

extern "C" unsigned _control87(unsigned, unsigned);

// An x87 value from its sign and exponent word and its significand.
inline long double x87Bits(uint16_t usSignExp, uint64_t uMant)
{
    long double e = 0;
    std::memcpy(&e, &uMant, 8);
    std::memcpy(reinterpret_cast<char *>(&e) + 8, &usSignExp, 2);
    return e;
}

// Sets the x87 rounding field (0 nearest, 1 down, 2 up, 3 toward zero)
// for the life of the object.
class RoundingScope {
public:
    explicit RoundingScope(unsigned uField) : m_uOld(_control87(uField << 10, 0x0c00)) {}
    ~RoundingScope() { _control87(m_uOld, 0x0c00); }
private:
    unsigned m_uOld;
};
