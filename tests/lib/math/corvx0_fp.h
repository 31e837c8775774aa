// The library's floating-point control and classification entry points,
// as a host driver reaches them.
#pragma once

#include "x87_test.h"

extern "C" {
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
