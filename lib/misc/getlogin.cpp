// getlogin, getlogin_r and cuserid: the login name from LOGNAME, else
// USER. Without either there is no name (ENOENT): nothing in the library
// decides access by it, and no default is made up.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr size_t kNameBuffer = 10;      // nine characters and the NUL
constexpr size_t kCuseridBuffer = 9;

char tmp_name[kNameBuffer];
char s_sz[kCuseridBuffer];

const char *loginName()
{
    const char *pszName = getenv("LOGNAME");
    return pszName ? pszName : getenv("USER");
}

}  // namespace

char *getlogin(void)
{
    const char *pszName = loginName();
    if (!pszName) {
        errno = ENOENT;
        return nullptr;
    }
    size_t cch = strlen(pszName);
    if (cch >= kNameBuffer) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(tmp_name, pszName, cch + 1);
    return tmp_name;
}

int getlogin_r(char *pszBuf, size_t cbBuf)
{
    if (int(cbBuf) <= 0) {
        errno = ERANGE;
        return -1;
    }
    const char *pszName = loginName();
    if (!pszName) {
        *pszBuf = '\0';
        errno = ENOENT;
        return -1;
    }
    size_t cch = strlen(pszName);
    if (cch < cbBuf) {
        memcpy(pszBuf, pszName, cch + 1);
        return 0;
    }
    memcpy(pszBuf, pszName, cbBuf - 1);
    pszBuf[cbBuf - 1] = '\0';
    errno = ERANGE;
    return -1;
}

char *cuserid(char *pszBuf)
{
    char *psz = pszBuf ? pszBuf : s_sz;
    return getlogin_r(psz, kCuseridBuffer) == 0 ? psz : nullptr;
}
