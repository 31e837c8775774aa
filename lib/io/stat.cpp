// stat, lstat and fstat: the back ends' records with the four times turned
// from local time into UTC.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

int finish(int rc, struct stat *pStat)
{
    if (rc != 0) {
        errno = -rc;
        return -1;
    }
    if (!__atomic_load_n(&_tzset_flag, __ATOMIC_ACQUIRE))
        tzset();
    // The times mostly repeat the write time (OS/2 keeps no change time and
    // often no other): each distinct one is converted once.
    const time_t tWrite = pStat->st_mtimespec.tv_sec;
    _loc2gmt(&pStat->st_mtimespec.tv_sec, -1);
    time_t *const apt[] = {&pStat->st_atimespec.tv_sec, &pStat->st_ctimespec.tv_sec, &pStat->st_birthtimespec.tv_sec};
    for (time_t *pt : apt) {
        if (*pt == tWrite)
            *pt = pStat->st_mtimespec.tv_sec;
        else
            _loc2gmt(pt, -1);
    }
    return 0;
}

}  // namespace

extern "C" {

int stat(const char *name, struct stat *buffer)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_stat", "name=%p:{%s} buffer=%p\n", name, name, buffer);
    int rc = finish(__libc_Back_fsFileStat(name, buffer), buffer);
    __libc_LogLeave(uTS, nullptr, kGroup, "_std_stat", "ret %d\n", rc);
    return rc;
}

int lstat(const char *name, struct stat *buffer)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_lstat", "name=%p:{%s} buffer=%p\n", name, name, buffer);
    int rc = finish(__libc_Back_fsSymlinkStat(name, buffer), buffer);
    __libc_LogLeave(uTS, nullptr, kGroup, "_std_lstat", "ret %d\n", rc);
    return rc;
}

int fstat(int handle, struct stat *buffer)
{
    return finish(__libc_Back_fsFileStatFH(handle, buffer), buffer);
}

}  // extern "C"
