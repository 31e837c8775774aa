// chdir and _chdir2, which also make the directory's drive the default
// drive, and _chdir_os2, which changes only that drive's directory;
// fchdir by a directory descriptor; _chdrive.
#include <stdlib.h>
#include <unistd.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Each call logs its entry, passes its request to one back-end function and returns what
// frontEndResult makes of the code, handing it the uTS of the entry. The calls that set a
// directory by path share setCurrent and differ in its drive flag.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

// pszFunction is the public caller's __func__, so the log names that call. A null path is replaced
// just in the log text; the back end gets the null.
int setCurrent(const char *pszFunction, const char *pszPath, int fDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pszPath=%s\n", pszPath ? pszPath : "<null>");
    return corvx0::frontEndResult(uTS, kGroup, pszFunction, __libc_Back_fsDirCurrentSet(pszPath, fDrive));
}

}  // namespace

int chdir(const char *pszPath)
{
    return setCurrent(__func__, pszPath, 1);
}

int _chdir2(const char *pszPath)
{
    return setCurrent(__func__, pszPath, 1);
}

int _chdir_os2(const char *pszPath)
{
    return setCurrent(__func__, pszPath, 0);
}

int fchdir(int fd)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fd=%d\n", fd);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsDirCurrentSetFH(fd, 1));
}

int _chdrive(int iDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "iDrive=%c\n", iDrive);
    // The drive is a character such as 'C', and the cast keeps just its low byte.
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsDriveDefaultSet(char(iDrive)));
}

int chroot(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<null>");
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsDirChangeRoot(pszPath));
}
