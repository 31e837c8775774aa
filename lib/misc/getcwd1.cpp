// _getcwd1: a drive's current directory without its drive prefix into a
// buffer of 260 bytes.
#include <stdlib.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

int _getcwd1(char *pszBuf, char chDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "pszBuf=%p chDrive=%c\n", pszBuf,
                                   chDrive ? chDrive : '0');
    return corvx0::frontEndResult(uTS, __LIBC_LOG_GRP_MISC, __func__,
                                  __libc_Back_fsDirCurrentGet(pszBuf, 260, chDrive, __LIBC_DIRCUR_NO_DRIVE));
}
