// The static result buffers of basename and dirname: 260 bytes from the
// heap on first use, reused by every later call.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace corvx0 {

constexpr size_t kStaticPathBuffer = 260;

// Copies cch characters at pch into the buffer (allocated first when
// needed): the buffer, or null with ENAMETOOLONG or ENOMEM.
inline char *intoStaticPathBuffer(char *&pszBuffer, const char *pch, size_t cch)
{
    if (cch >= kStaticPathBuffer) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (!pszBuffer) {
        char *psz = static_cast<char *>(malloc(kStaticPathBuffer));
        if (!psz) {
            errno = ENOMEM;
            return nullptr;
        }
        pszBuffer = psz;
    }
    memcpy(pszBuffer, pch, cch);
    pszBuffer[cch] = '\0';
    return pszBuffer;
}

}  // namespace corvx0
