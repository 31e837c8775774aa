// The library's floating-point readers and generators, as a host driver
// reaches them.
#pragma once

#include <cstdint>
#include <cstring>

#include "x87_test.h"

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
}

// Compares doubles by representation, so 0.0 and -0.0 differ and a NaN can equal itself. memcpy
// reads the bits without breaking the aliasing rules; 1.0 gives 0x3ff0000000000000.
inline uint64_t bitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

// Chosen by the argument's type: 0.1f gives 32 bits, 0.1 the 64-bit overload.
inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
