// getdents and getdirentries: whole dirent records read from a directory
// descriptor.
#include <dirent.h>
#include <PellanLIBC/fhdir.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Both calls log their entry, hand descriptor and buffer to the same back end, and differ only in
// whether a base offset pointer goes along.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

}  // namespace

ssize_t getdents(int fd, char *pchBuf, size_t cbBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fd=%d pchBuf=%p cbBuf=%u\n", fd, pchBuf, unsigned(cbBuf));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_ioDirGetEntries(fd, pchBuf, cbBuf, nullptr));
}

ssize_t getdirentries(int fd, char *pchBuf, size_t cbBuf, off_t *poffBase)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fd=%d pchBuf=%p cbBuf=%u poffBase=%p\n", fd, pchBuf,
                                   unsigned(cbBuf), poffBase);
    // The back end's result narrows to frontEndResult's int before widening to ssize_t; a return
    // of -EBADF becomes -1 with errno EBADF.
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_ioDirGetEntries(fd, pchBuf, cbBuf, poffBase));
}
