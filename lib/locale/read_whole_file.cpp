// The locale's data files read whole through DosOpen and DosRead.
#include "read_whole_file.h"

#include <stdlib.h>

#include <os2.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/pathrewrite.h>

namespace corvx0::locale {

char *readWholeFile(const char *pszPath, unsigned long cbMax, unsigned long *pcb)
{
    char szNative[CCHMAXPATH];
    const int rc = __libc_PathRewrite(pszPath, szNative, sizeof szNative);
    // A negative result fails the call, a positive one means szNative holds the rewritten path,
    // and zero leaves pszPath as the one to open.
    if (rc < 0)
        return nullptr;
    HFILE hFile;
    ULONG ulAction;
    if (SafeDosOpen(rc > 0 ? szNative : pszPath, &hFile, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr) != NO_ERROR)
        return nullptr;
    ULONG cbAlloc = cbMax < 4096 ? cbMax : 4096, cb = 0;
    char *pch = static_cast<char *>(malloc(cbAlloc + 1));
    while (pch && cb < cbMax) {
        if (cb == cbAlloc) {
            // The block doubles until that would pass cbMax; comparing with half of cbMax keeps
            // the doubling from overflowing. With cbMax 10000 the sizes run 4096, 8192, 10000.
            const ULONG cbNew = cbAlloc > cbMax / 2 ? cbMax : 2 * cbAlloc;
            char *pchNew = static_cast<char *>(realloc(pch, cbNew + 1));
            if (!pchNew) {
                free(pch);
                pch = nullptr;
                break;
            }
            pch = pchNew;
            cbAlloc = cbNew;
        }
        ULONG cbRead = 0;
        const APIRET rcRead = DosRead(hFile, pch + cb, cbAlloc - cb, &cbRead);
        // An interrupted read is repeated at the same offset, since cb has not moved.
        if (rcRead == ERROR_INTERRUPT)
            continue;
        if (rcRead != NO_ERROR) {
            free(pch);
            pch = nullptr;
            break;
        }
        // A successful read of no bytes is the end of the file.
        if (cbRead == 0)
            break;
        cb += cbRead;
    }
    // Failures inside the loop break out rather than return, so the handle is closed here for them
    // too.
    DosClose(hFile);
    if (!pch)
        return nullptr;
    pch[cb] = '\0';
    *pcb = cb;
    return pch;
}

}  // namespace corvx0::locale
