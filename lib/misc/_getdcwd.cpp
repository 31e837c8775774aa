// _getdcwd: the current directory of a drive by number (0 the default, 1
// for A). A null buffer gets a block of at least 261 bytes, shrunk only
// when that saves 64 bytes or more.
#include <string.h>
#include <PellanLIBC/logging.h>

#include "misc/current_dir.h"

namespace {

constexpr size_t kLeastBlock = 261;
constexpr size_t kWorthShrinking = 64;

}  // namespace

char *_getdcwd(int iDrive, char *pszBuf, int cbBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "iDrive=%d pszBuf=%p cbBuf=%d\n", iDrive,
                                   pszBuf, cbBuf);
    const size_t cbSize = cbBuf > 0 ? size_t(cbBuf) : 0;
    const size_t cbAlloc = cbSize > kLeastBlock ? cbSize : kLeastBlock;
    const char chDrive = iDrive ? char('A' + iDrive - 1) : '\0';
    char *psz = corvx0::currentDirInto(pszBuf, cbSize, cbAlloc, chDrive, 0);
    if (psz && !pszBuf && cbSize < kLeastBlock) {
        size_t cbWanted = strlen(psz) + 1;
        if (cbWanted < cbSize + 1)
            cbWanted = cbSize + 1;
        if (cbAlloc - cbWanted >= kWorthShrinking)
            psz = corvx0::shrinkBlock(psz, cbWanted);
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret %s\n", psz ? psz : "NULL");
    return psz;
}
