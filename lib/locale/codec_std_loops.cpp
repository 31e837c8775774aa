// The generic string conversions for a codec that has no string forms of
// its own: repeated one-character conversions of the current codec.
#include <stdlib.h>
#include <wchar.h>

#include <PellanLIBC/locale.h>

#include "codec_loops.h"

size_t __mbsnrtowcs_std(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps)
{
    return corvx0::mbsnrtowcsLoop(
        dst, src, nms, len, ps, [](mbstate_t *, unsigned char, wchar_t *) { return 0; },
        __libc_GLocaleCtype.CtypeFuncs.pfnmbrtowc);
}

size_t __wcsnrtombs_std(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps)
{
    return corvx0::wcsnrtombsLoop(dst, src, nwc, len, ps, MB_CUR_MAX, __libc_GLocaleCtype.CtypeFuncs.pfnwcrtomb);
}
