// getwd: the current directory into a buffer of 260 bytes; on failure the
// buffer holds the error's text.
#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr size_t kBuffer = 260;

}  // namespace

char *getwd(char *pszBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "pszBuf=%p\n", pszBuf);
    if (!pszBuf) {
        errno = EINVAL;
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret NULL - no buffer\n");
        return nullptr;
    }
    if (int rc = __libc_Back_fsDirCurrentGet(pszBuf, kBuffer, 0, 0); rc < 0) {
        strncpy(pszBuf, strerror(-rc), kBuffer - 1);
        pszBuf[kBuffer - 1] = '\0';
        errno = -rc;
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret NULL errno=%d\n", -rc);
        return nullptr;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret %s\n", pszBuf);
    return pszBuf;
}
