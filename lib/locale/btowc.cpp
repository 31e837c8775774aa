// One byte to a wide character and back, each with a fresh state.
#include <wchar.h>

#include <PellanLIBC/locale.h>

#include "codec_loops.h"

#ifndef EOF
#define EOF (-1)
#endif

wint_t btowc(int c)
{
    if (c == EOF)
        return WEOF;
    const char ch = static_cast<char>(c);
    mbstate_t st{};
    wchar_t wc;
    const size_t cb = __libc_GLocaleCtype.CtypeFuncs.pfnmbrtowc(&wc, &ch, 1, &st);
    // A byte that only starts a character, or one that maps to a unit
    // reserved for the converters' own use, is no character.
    if (cb > 1 || wc > 0xfff7)
        return WEOF;
    return wc;
}

int wctob(wint_t wc)
{
    // A value above the 16-bit units would otherwise be cut to another unit.
    if (wc == WEOF || wc > 0xffff)
        return EOF;
    mbstate_t st{};
    char ach[corvx0::kMaxCharBytes];
    if (__libc_GLocaleCtype.CtypeFuncs.pfnwcrtomb(ach, static_cast<wchar_t>(wc), &st) != 1)
        return EOF;
    return static_cast<unsigned char>(ach[0]);
}
