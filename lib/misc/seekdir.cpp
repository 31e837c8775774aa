// telldir, seekdir and rewinddir: the position in a stream's list is the
// number of entries passed.
#include <dirent.h>
#include <errno.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;

}  // namespace

long telldir(DIR *pDir)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pDir=%p\n", pDir);
    if (!pDir) {
        errno = EBADF;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - no stream\n");
        return -1;
    }
    long lPos = pDir->dd_loc;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %ld\n", lPos);
    return lPos;
}

// At most lOffset steps from the first entry, never past the end.
void seekdir(DIR *pDir, long lOffset)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pDir=%p lOffset=%ld\n", pDir, lOffset);
    if (!pDir || lOffset < 0) {
        errno = pDir ? EINVAL : EBADF;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret - no stream or a negative offset\n");
        return;
    }
    struct _dircontents *p = pDir->dd_contents;
    long lSteps = 0;
    for (; lSteps < lOffset && p; lSteps++)
        p = p->_d_next;
    pDir->dd_cp = p;
    pDir->dd_loc = lSteps;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret - at %ld\n", lSteps);
}

void rewinddir(DIR *pDir)
{
    seekdir(pDir, 0);
}
