// _getdrive: the default drive's letter in upper case, or -1 with errno.
#include <stdlib.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

char _getdrive(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "\n");
    char chDrive = 0;
    int rc = __libc_Back_fsDriveDefaultGet(&chDrive);
    return char(corvx0::frontEndResult(uTS, __LIBC_LOG_GRP_MISC, __func__, rc < 0 ? rc : chDrive));
}
