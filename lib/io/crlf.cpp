// _crlf: removes each CR that an LF follows, in place.
#include <io.h>
#include <string.h>

// Compacts the buffer with a write pointer that trails the read pointer: "a\r\nb\r" becomes
// "a\nb", with *pcbNew 3 and result 1.
extern "C" int _crlf(char *pchBuf, size_t cb, size_t *pcbNew)
{
    char *pchCR = static_cast<char *>(memchr(pchBuf, '\r', cb));
    if (!pchCR) {
        *pcbNew = cb;
        return 0;
    }
    char *pchEnd = pchBuf + cb;
    char *pchDst = pchCR;
    int fTrailingCR = 0;
    for (const char *pchSrc = pchCR; pchSrc < pchEnd; pchSrc++) {
        if (*pchSrc == '\r') {
            // A final CR is not counted in *pcbNew; the result 1 reports it, since its LF may
            // still follow.
            if (pchSrc + 1 == pchEnd) {
                fTrailingCR = 1;
                break;
            }
            if (pchSrc[1] == '\n')
                continue;
        }
        *pchDst++ = *pchSrc;
    }
    *pcbNew = size_t(pchDst - pchBuf);
    return fTrailingCR;
}
