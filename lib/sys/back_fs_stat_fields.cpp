// The shared pieces of the file-status back ends: OS/2 dates as local
// seconds and the field log of a record.
#include <stddef.h>
#include <PellanLIBC/logging.h>

#include "sys/back_fs_stat_internal.h"
#include "sys/logging_internal.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// Days from 1970-01-01 of a proleptic Gregorian date; month and day may lie
// one below their range (month 0 is December before, day 0 the day before
// the first), as a zero OS/2 date does.
long long daysOf(long long y, int m, int d)
{
    if (m < 1) {
        m += 12;
        y--;
    }
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

namespace corvx0::sys {

time_t localSecondsOf(FDATE fdate, FTIME ftime)
{
    long long days = daysOf(1980 + fdate.year, fdate.month, fdate.day);
    return time_t(days * 86400 + ftime.hours * 3600 + ftime.minutes * 60 + ftime.twosecs * 2);
}

void logStat(unsigned uTS, const char *pszFunction, const struct stat *p)
{
    // Eighteen reports: asked once whether any line is written.
    const corvx0::log::Instance *pInst = corvx0::log::defaultInstance();
    if (!pInst || !corvx0::log::groupEnabled(pInst, kGroup))
        return;
#define LOG_FIELD(field, fmt, value) \
    __libc_LogMsg(uTS, nullptr, kGroup, pszFunction, "%02x - " fmt "\n", unsigned(offsetof(struct stat, field)), value)
    LOG_FIELD(st_dev, "st_dev:       %#x", p->st_dev);
    LOG_FIELD(st_attr, "st_attr:      %#x", p->st_attr);
    LOG_FIELD(st_ino, "st_ino:       %#llx", p->st_ino);
    LOG_FIELD(st_mode, "st_mode:      %#x", p->st_mode);
    LOG_FIELD(st_nlink, "st_nlink:     %u", unsigned(p->st_nlink));
    LOG_FIELD(st_uid, "st_uid:       %u", p->st_uid);
    LOG_FIELD(st_gid, "st_gid:       %u", p->st_gid);
    LOG_FIELD(st_rdev, "st_rdev:      %#x", p->st_rdev);
    LOG_FIELD(st_lspare, "st_lspare:    %#x", p->st_lspare);
    LOG_FIELD(st_atimespec, "st_atime:     %ld", p->st_atimespec.tv_sec);
    LOG_FIELD(st_mtimespec, "st_mtime:     %ld", p->st_mtimespec.tv_sec);
    LOG_FIELD(st_ctimespec, "st_ctime:     %ld", p->st_ctimespec.tv_sec);
    LOG_FIELD(st_size, "st_size:      %lld", p->st_size);
    LOG_FIELD(st_blocks, "st_blocks:    %lld", p->st_blocks);
    LOG_FIELD(st_blksize, "st_blksize:   %u", p->st_blksize);
    LOG_FIELD(st_flags, "st_flags:     %#x", p->st_flags);
    LOG_FIELD(st_gen, "st_gen:       %#x", p->st_gen);
    LOG_FIELD(st_birthtimespec, "st_birthtime: %ld", p->st_birthtimespec.tv_sec);
#undef LOG_FIELD
}

}  // namespace corvx0::sys
