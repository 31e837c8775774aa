// The library's floating-point readers and generators, as a host driver
// reaches them.
#pragma once

#include <cstdint>
#include <cstring>

extern "C" {
double _std_strtod(const char *, char **);
float _std_strtof(const char *, char **);
long double _std_strtold(const char *, char **);
double _std_atof(const char *);
long double _std_atofl(const char *);
int _std_atoi(const char *);
long _std_atol(const char *);
long long _std_atoll(const char *);
int __strtopd(const char *, char **, double *);
int __strtord(const char *, char **, int, double *);
int __strtoId(const char *, char **, double *, double *);
int __strtopx(const char *, char **, void *);
unsigned _control87(unsigned, unsigned);
}

inline uint64_t bitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// An x87 value from its exponent word and significand.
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
