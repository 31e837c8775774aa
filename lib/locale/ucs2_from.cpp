// __libc_ucs2From: one UCS-2 character as bytes of the code page. Any
// error, a substitution or a character that does not fit gives 0.
#include <PellanLIBC/locale.h>

size_t __libc_ucs2From(UconvObject uobj, UniChar wc, unsigned char *pch, size_t cb)
{
    UniChar *pucIn = &wc;
    size_t cucIn = 1;
    void *pvOut = pch;
    size_t cbOut = cb;
    size_t cSubst = 0;
    const int rc = UniUconvFromUcs(uobj, &pucIn, &cucIn, &pvOut, &cbOut, &cSubst);
    if (rc != ULS_SUCCESS || cucIn != 0 || cSubst != 0)
        return 0;
    return cb - cbOut;
}
