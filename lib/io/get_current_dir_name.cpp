// get_current_dir_name: PWD when it names the current directory (the same
// device and inode as "."), else the current directory; a new block.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <PellanLIBC/logging.h>

char *get_current_dir_name(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_IO, __func__, "\n");
    if (const char *pszPwd = getenv("PWD")) {
        struct stat stPwd, stDot;
        if (stat(pszPwd, &stPwd) == 0 && stat(".", &stDot) == 0 && stPwd.st_dev == stDot.st_dev &&
            stPwd.st_ino == stDot.st_ino) {
            char *psz = strdup(pszPwd);
            __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_IO, __func__, "ret %s (PWD)\n", psz ? psz : "NULL");
            return psz;
        }
        __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_IO, __func__, "PWD='%s' is invalid\n", pszPwd);
    }
    char *psz = getcwd(nullptr, 0);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_IO, __func__, "ret %s\n", psz ? psz : "NULL");
    return psz;
}
