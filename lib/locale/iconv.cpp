// iconv: text from one character set to another through two conversion
// objects of the Unicode API, the source set to UCS-2 and UCS-2 to the
// target set. Names go through the code set translation, so every alias
// it knows works here. Open descriptors are kept on a list, so that a
// forked child can make their conversion objects again.
//
// A call converts in pieces of at most kPieceUnits UCS-2 units, and never
// more units than output bytes are left (every character takes at least
// one byte), so the work of a call is bounded by its output. When the
// output fills, or the target set lacks a character, inside a piece, the
// piece's input is converted again up to the units that reached the
// output: the input then ends exactly after the last character written.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <sys/smutex.h>

#include <os2.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/locale.h>
#include <PellanLIBC/logging.h>

struct __libc_iconv_s {
    UconvObject from;                 // source set to UCS-2
    UconvObject to;                   // UCS-2 to the target set
    UniChar *ucp_to;                  // the translated names, for a forked child
    UniChar *ucp_from;
    __libc_iconv_s *pNext, *pPrev;
};

namespace {

constexpr size_t kPieceUnits = 2048;

__libc_iconv_s *gIconvHead;
_smutex gsmtxIconv;

// The Unicode API name of pszCode in a heap buffer of 2 × length + 14
// bytes, at least 48, and a conversion object for it: 0, or ENOMEM or
// EINVAL with nothing kept.
int createObject(const char *pszCode, UniChar **ppucName, UconvObject *puobj)
{
    size_t cb = 2 * strlen(pszCode) + 14;
    if (cb < 48)
        cb = 48;
    UniChar *puc = static_cast<UniChar *>(malloc(cb));
    if (!puc)
        return ENOMEM;
    if (__libc_TranslateCodepage(pszCode, puc, cb / sizeof(UniChar)) != 0 || UniCreateUconvObject(puc, puobj) != 0) {
        free(puc);
        *puobj = nullptr;
        return EINVAL;
    }
    *ppucName = puc;
    return 0;
}

// Clears the conversion type bits of mask in the object's attributes.
void clearConvertType(UconvObject uobj, ULONG fMask)
{
    uconv_attribute_t attr;
    if (UniQueryUconvObject(uobj, &attr, sizeof attr, nullptr, nullptr, nullptr) == 0) {
        attr.converttype &= ~fMask;
        UniSetUconvObject(uobj, &attr);
    }
}

int errnoOf(int rc)
{
    switch (rc) {
    case ULS_INVALID:
        return EINVAL;
    case ULS_BUFFERFULL:
        return E2BIG;
    case ULS_ILLEGALSEQUENCE:
        return EILSEQ;
    default:
        return EBADF;
    }
}

inline bool isDescriptor(iconv_t cd)
{
    return cd != nullptr && cd != reinterpret_cast<iconv_t>(-1);
}

}  // namespace

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    __libc_iconv_s *p = static_cast<__libc_iconv_s *>(calloc(1, sizeof *p));
    if (!p) {
        errno = ENOMEM;
        return reinterpret_cast<iconv_t>(-1);
    }
    int rc = createObject(fromcode, &p->ucp_from, &p->from);
    if (!rc) {
        rc = createObject(tocode, &p->ucp_to, &p->to);
        if (rc) {
            UniFreeUconvObject(p->from);
            free(p->ucp_from);
        }
    }
    if (rc) {
        free(p);
        errno = rc;
        return reinterpret_cast<iconv_t>(-1);
    }
    clearConvertType(p->from, 1);

    _smutex_request(&gsmtxIconv);
    p->pNext = gIconvHead;
    if (gIconvHead)
        gIconvHead->pPrev = p;
    gIconvHead = p;
    _smutex_release(&gsmtxIconv);
    return p;
}

size_t iconv(iconv_t cd, char **__restrict inbuf, size_t *__restrict inbytesleft, char **__restrict outbuf,
             size_t *__restrict outbytesleft)
{
    if (!isDescriptor(cd)) {
        errno = EINVAL;
        return static_cast<size_t>(-1);
    }
    if (!inbuf || !*inbuf)
        return 0;
    __libc_iconv_s *p = static_cast<__libc_iconv_s *>(cd);
    UniChar auc[kPieceUnits];
    size_t cNonIdentical = 0;
    int rc = 0;
    while (*inbytesleft > 0 && rc == 0) {
        if (*outbytesleft == 0) {
            rc = ULS_BUFFERFULL;
            break;
        }
        const size_t cucPiece = *outbytesleft < kPieceUnits ? *outbytesleft : kPieceUnits;
        void *pvIn = *inbuf;
        size_t cbIn = *inbytesleft;
        UniChar *pucOut = auc;
        size_t cucOut = cucPiece;
        size_t cSubstTo = 0;
        const int rcTo = UniUconvToUcs(p->from, &pvIn, &cbIn, &pucOut, &cucOut, &cSubstTo);
        if (rcTo != 0 && rcTo != ULS_BUFFERFULL && pucOut == auc) {
            rc = rcTo;            // the input stops at its first character
            break;
        }

        UniChar *pucIn = auc;
        size_t cucIn = static_cast<size_t>(pucOut - auc);
        const size_t cucConverted = cucIn;
        void *pvOut = *outbuf;
        size_t cbOut = *outbytesleft;
        size_t cSubstFrom = 0;
        const int rcFrom = UniUconvFromUcs(p->to, &pucIn, &cucIn, &pvOut, &cbOut, &cSubstFrom);
        if (rcFrom == 0) {
            *inbuf = static_cast<char *>(pvIn);
            *inbytesleft = cbIn;
            cNonIdentical += cSubstTo + cSubstFrom;
            if (rcTo != ULS_BUFFERFULL)
                rc = rcTo;
        } else {
            // Only part of the piece reached the output: the input goes
            // again as far as the units written.
            void *pvRedo = *inbuf;
            size_t cbRedo = *inbytesleft;
            UniChar *pucRedo = auc;
            size_t cucRedo = cucConverted - cucIn;
            cSubstTo = 0;
            if (cucRedo)
                UniUconvToUcs(p->from, &pvRedo, &cbRedo, &pucRedo, &cucRedo, &cSubstTo);
            *inbuf = static_cast<char *>(pvRedo);
            *inbytesleft = cbRedo;
            cNonIdentical += cSubstTo + cSubstFrom;
            rc = rcFrom;
        }
        *outbytesleft = cbOut;
        *outbuf = static_cast<char *>(pvOut);
    }
    if (rc != 0) {
        errno = errnoOf(rc);
        return static_cast<size_t>(-1);
    }
    return cNonIdentical;
}

int iconv_close(iconv_t cd)
{
    if (!isDescriptor(cd))
        return 0;
    __libc_iconv_s *p = static_cast<__libc_iconv_s *>(cd);
    _smutex_request(&gsmtxIconv);
    if (p->pPrev)
        p->pPrev->pNext = p->pNext;
    else
        gIconvHead = p->pNext;
    if (p->pNext)
        p->pNext->pPrev = p->pPrev;
    _smutex_release(&gsmtxIconv);
    free(p->ucp_to);
    free(p->ucp_from);
    UniFreeUconvObject(p->from);
    UniFreeUconvObject(p->to);
    free(p);
    return 0;
}

namespace {

// The child of a fork gets the descriptors' memory but not their
// conversion objects: they are made again from the names.
int iconvForkChild1(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    gsmtxIconv = 0;
    for (__libc_iconv_s *p = gIconvHead; p; p = p->pNext) {
        p->from = nullptr;
        p->to = nullptr;
        int rc = UniCreateUconvObject(p->ucp_from, &p->from);
        if (rc) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_LOCALE, "iconvForkChild1",
                          "Failed to create the 'from' object. rc=%d spec=%ls\n", rc, p->ucp_from);
            return -EACCES;
        }
        clearConvertType(p->from, 1 | 4);
        rc = UniCreateUconvObject(p->ucp_to, &p->to);
        if (rc) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_LOCALE, "iconvForkChild1",
                          "Failed to create the 'to' object. rc=%d spec=%ls\n", rc, p->ucp_to);
            return -EACCES;
        }
    }
    return 0;
}

}  // namespace

__LIBC_FORK_CHILD1(iconvForkChild1, 0xFFFF0000U);
