// stat, lstat and fstat: the back ends' records with the four times turned
// from local time into UTC.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/logging.h>

namespace {

int finish(int rc, struct stat *pStat)
{
    if (rc != 0) {
        errno = -rc;
        return -1;
    }
    if (!__atomic_load_n(&_tzset_flag, __ATOMIC_ACQUIRE))
        tzset();
    _loc2gmt(&pStat->st_atimespec.tv_sec, -1);
    _loc2gmt(&pStat->st_mtimespec.tv_sec, -1);
    _loc2gmt(&pStat->st_ctimespec.tv_sec, -1);
    _loc2gmt(&pStat->st_birthtimespec.tv_sec, -1);
    return 0;
}

}  // namespace

extern "C" {

int fstat(int handle, struct stat *buffer)
{
    return finish(__libc_Back_fsFileStatFH(handle, buffer), buffer);
}

}  // extern "C"
