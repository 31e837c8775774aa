// What the file-status back ends share: the fields every record gets from
// an OS/2 status record, and the log of a filled record.
#pragma once

#include <os2.h>
#include <sys/stat.h>

namespace corvx0::sys {

constexpr unsigned kStatBlockSize = 49152;

// The seconds since 1970 of an OS/2 date and time as they stand, local
// time without any zone correction.
time_t localSecondsOf(FDATE fdate, FTIME ftime);

// Times, sizes and attributes from one status record of any level; a
// stamp OS/2 reports as zero (access, creation) takes the write time, and
// so does one equal to it (mostly they are), without converting it again.
template <class Status>
void fillFromStatus(struct stat *pStat, const Status &st)
{
    time_t tWrite = localSecondsOf(st.fdateLastWrite, st.ftimeLastWrite);
    auto wordsOf = [](FDATE d, FTIME t) {
        USHORT usDate, usTime;
        __builtin_memcpy(&usDate, &d, 2);
        __builtin_memcpy(&usTime, &t, 2);
        return unsigned(usDate) << 16 | usTime;
    };
    const unsigned uWrite = wordsOf(st.fdateLastWrite, st.ftimeLastWrite);
    auto orWrite = [&](FDATE d, FTIME t) {
        unsigned u = wordsOf(d, t);
        return u == 0 || u == uWrite ? tWrite : localSecondsOf(d, t);
    };
    pStat->st_mtimespec.tv_sec = tWrite;
    pStat->st_ctimespec.tv_sec = tWrite;
    pStat->st_atimespec.tv_sec = orWrite(st.fdateLastAccess, st.ftimeLastAccess);
    pStat->st_birthtimespec.tv_sec = orWrite(st.fdateCreation, st.ftimeCreation);
    pStat->st_size = st.cbFile;
    pStat->st_blocks = static_cast<long long>(st.cbFileAlloc) / 512;
    pStat->st_attr = st.attrFile;
}

// One log line per field, with its offset.
void logStat(unsigned uTS, const char *pszFunction, const struct stat *pStat);

}  // namespace corvx0::sys
