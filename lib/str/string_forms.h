// Which form of the string and memory routines runs: the SSE2 forms
// (lib/str/sse2) when the processor has SSE2, otherwise the forms over the
// i386 string instructions. The choice is made once, when the library
// starts, and the routines' entry points test the flag it leaves.
#ifndef LIB_STR_STRING_FORMS_H
#define LIB_STR_STRING_FORMS_H

#include <stddef.h>
#include <sys/cdefs.h>

// 1 when the SSE2 forms run. Exported so that the tests can tell which
// forms they are testing.
extern "C" __LIBC_EXPORT unsigned char __libc_gfStrSse2;

// The comparison of two strings through a table of 256 ranks that
// stricmp and strcoll share, for processors with SSE2 (lib/str/sse2):
// the difference of the ranks of the first pair whose ranks differ, 0
// when either string ends first with equal ranks. Only when
// __libc_gfStrSse2 is set.
extern "C" __attribute__((visibility("hidden"))) int compareByRankSse2(const unsigned char *rank,
                                                                       const unsigned char *a,
                                                                       const unsigned char *b);

// strncpy and __stpncpy for processors with SSE2 (lib/str/sse2).
extern "C" __attribute__((visibility("hidden"))) char *strncpySse2(char *dst, const char *src, size_t n);
extern "C" __attribute__((visibility("hidden"))) char *stpncpySse2(char *dst, const char *src, size_t n);

namespace corvx0 {

// Sets __libc_gfStrSse2 from CPUID, unless the environment has
// LIBC_NO_SSE2 (which keeps the string instructions, for the tests).
void chooseStringForms();

}  // namespace corvx0

#endif
