// __libc_ucs2To: the first character of a byte string as one UCS-2
// character. The output has room for exactly one unit, so a character that
// needs more, a byte sequence that is no character (or ends inside one)
// and a conversion by substitution all count as "does not convert". Once
// the one unit is out, the conversion stops with a full output, which is
// success.
#include <PellanLIBC/locale.h>

size_t __libc_ucs2To(UconvObject uobj, const unsigned char *s, size_t cb, UniChar *pwc)
{
    UniChar uc = 0;
    void *pvIn = const_cast<unsigned char *>(s);
    size_t cbIn = cb;
    UniChar *pucOut = &uc;
    size_t cucOut = 1;
    size_t cSubst = 0;
    const int rc = UniUconvToUcs(uobj, &pvIn, &cbIn, &pucOut, &cucOut, &cSubst);
    const bool fOneChar = cucOut == 0 && cbIn < cb;
    if (cSubst != 0 || !fOneChar)
        return 0;
    if (rc != ULS_SUCCESS && rc != ULS_BUFFERFULL)
        return 0;
    *pwc = uc;
    return cb - cbIn;
}
