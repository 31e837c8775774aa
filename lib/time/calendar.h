// The calendar tables of the time conversions and the internal view of the
// time-zone state: the switch table, its count, and the consistent reading
// of both while another thread may be publishing a new rule.
#pragma once

#include <time.h>

struct _dstswitch {
    int time;   // UTC seconds from which the entry holds
    int shift;  // seconds of daylight saving in force, 0 for standard time
};

extern "C" {
__LIBC_EXPORT extern const short _month_day_leap[13];
__LIBC_EXPORT extern const short _month_day_non_leap[13];
__LIBC_EXPORT extern const short _year_day[161];
__LIBC_EXPORT extern struct _dstswitch _dstsw[322];
__LIBC_EXPORT extern int _dstsw_count;
__LIBC_EXPORT extern char *_std_tzname[2];
__LIBC_EXPORT extern long _std_timezone;
__LIBC_EXPORT extern int _std_daylight;
__LIBC_EXPORT void _compute_dst_table(void);
}

namespace corvx0::time {

constexpr int kFirstYear = 1900;               // _year_day[0]
constexpr int kYears = 160;                    // 1900-2059
constexpr long long kFirstDay = -25567;        // 1900-01-01
constexpr long long kLastDay = 32507;          // 2059-01-01
constexpr long long kDayNumberOf1970 = 719528; // _day(1970, 1, 1)

inline bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline const short *monthStarts(long long y) { return isLeap(y) ? _month_day_leap : _month_day_non_leap; }

// The index in _year_day of the year holding day d (kFirstDay..kLastDay).
int yearIndexOf(long long d);

// The day number of a date in the count where 1970-01-01 is 719528, for
// years 1582-5883515; -1 outside.
long long dayNumber(long long y, long long m, long long d);

// The entry of the switch table in force at UTC second t.
const _dstswitch &findSwitch(int t);

// The zone is published under a sequence count, even while stable: a
// reader takes a count, reads, and reads again when a publication ran
// in between.
extern unsigned guZoneSeq;

inline unsigned zoneReadBegin()
{
    for (;;) {
        const unsigned u = __atomic_load_n(&guZoneSeq, __ATOMIC_ACQUIRE);
        if (!(u & 1))
            return u;
        __builtin_ia32_pause();
    }
}

inline bool zoneReadRetry(unsigned u)
{
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return __atomic_load_n(&guZoneSeq, __ATOMIC_RELAXED) != u;
}

// Reads the zone once through f(), again when it changed meanwhile.
template <class F>
inline auto readZone(F f)
{
    for (;;) {
        const unsigned u = zoneReadBegin();
        auto r = f();
        if (!zoneReadRetry(u))
            return r;
    }
}

inline void ensureZone()
{
    if (!__atomic_load_n(&_tzset_flag, __ATOMIC_ACQUIRE))
        tzset();
}

}  // namespace corvx0::time
