// The choice between the SSE2 forms of the string routines and the forms
// over the string instructions.
#include "str/string_forms.h"

#include <cpuid.h>
#include <os2.h>

unsigned char __libc_gfStrSse2 = 0;

namespace corvx0 {

void chooseStringForms()
{
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid also answers 0 on a processor without CPUID.
    bool fSse2 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
    PCSZ pszValue;
    if (fSse2 && DosScanEnv("LIBC_NO_SSE2", &pszValue) == NO_ERROR)
        fSse2 = false;
    __libc_gfStrSse2 = fSse2;
}

}  // namespace corvx0
