// __libc_ucs2Do: runs a transformation over the UCS-2 form of a string and
// writes the result back into the string.
//
// The string is converted with its terminator. Up to 2046 characters the
// work area lies on the stack, beyond that in one heap block. The area
// holds the UCS-2 form and, after it, room for the bytes of the
// transformed form: the result is converted there first and copied into
// the string only when all of it converted, without substitution, into the
// bytes the string occupies, so a result that does not fit or does not
// convert leaves the string as it was rather than cut or unterminated.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <PellanLIBC/locale.h>

namespace {

constexpr size_t kStackChars = 2046;

// The UCS-2 form of the cch bytes of psz into cch units at puc: the units
// produced, or 0 when the string does not convert.
size_t toUcs2(UconvObject uobj, char *psz, size_t cch, UniChar *puc)
{
    void *pvIn = psz;
    size_t cbIn = cch;
    UniChar *pucOut = puc;
    size_t cucOut = cch;
    size_t cSubst = 0;
    if (UniUconvToUcs(uobj, &pvIn, &cbIn, &pucOut, &cucOut, &cSubst) != ULS_SUCCESS || cbIn != 0)
        return 0;
    return cch - cucOut;
}

// The cuc units at puc back into at most cb bytes at pch: the bytes
// produced, or 0 when they do not all convert exactly or do not fit.
size_t fromUcs2(UconvObject uobj, UniChar *puc, size_t cuc, char *pch, size_t cb)
{
    UniChar *pucIn = puc;
    size_t cucIn = cuc;
    void *pvOut = pch;
    size_t cbOut = cb;
    size_t cSubst = 0;
    if (UniUconvFromUcs(uobj, &pucIn, &cucIn, &pvOut, &cbOut, &cSubst) != ULS_SUCCESS || cucIn != 0 || cSubst != 0)
        return 0;
    return cb - cbOut;
}

void transform(UconvObject uobj, char *psz, size_t cch, void *pvArg, int (*pfnCallback)(UniChar *, void *),
               UniChar *puc, char *pchBack)
{
    const size_t cuc = toUcs2(uobj, psz, cch, puc);
    if (!cuc || !pfnCallback(puc, pvArg))
        return;
    if (const size_t cb = fromUcs2(uobj, puc, cuc, pchBack, cch))
        memcpy(psz, pchBack, cb);
}

}  // namespace

void __libc_ucs2Do(UconvObject uobj, char *psz, void *pvArg, int (*pfnCallback)(UniChar *, void *))
{
    const size_t cch = strlen(psz) + 1;
    if (cch <= kStackChars + 1) {
        UniChar auc[kStackChars + 1];
        char achBack[kStackChars + 1];
        transform(uobj, psz, cch, pvArg, pfnCallback, auc, achBack);
        return;
    }
    const int savedErrno = errno;
    if (cch <= static_cast<size_t>(-1) / 4) {
        if (auto *puc = static_cast<UniChar *>(malloc(cch * sizeof(UniChar) + cch))) {
            transform(uobj, psz, cch, pvArg, pfnCallback, puc, reinterpret_cast<char *>(puc + cch));
            free(puc);
        }
    }
    errno = savedErrno;
}
