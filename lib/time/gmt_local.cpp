// The conversions between UTC and local seconds in place, 32- and 64-bit:
// 1 when daylight time is in force, 0 when not, -1 on overflow (the time
// is then left as it was) or for a local time that cannot exist.
#include <limits.h>

#include "calendar.h"

using namespace corvx0::time;

namespace {

template <class T>
struct Converted {
    int iResult;
    T t;
};

int shiftAt(long long llUtc) { return findSwitch(llUtc < INT_MIN ? INT_MIN : llUtc > INT_MAX ? INT_MAX : int(llUtc)).shift; }

template <class T>
Converted<T> gmtToLocal(T utc)
{
    const int iShift = shiftAt(utc);
    T t;
    if (__builtin_add_overflow(utc, (long long)iShift - _tzi.tz, &t))
        return {-1, utc};
    return {iShift != 0, t};
}

template <class T>
Converted<T> localToGmt(T local, int isdst)
{
    T tDaylight, tStandard;
    const bool fDaylightFits = !__builtin_add_overflow(local, (long long)_tzi.tz - _tzi.shift, &tDaylight);
    if (isdst > 0)
        return fDaylightFits ? Converted<T>{shiftAt(tDaylight) != 0, tDaylight} : Converted<T>{-1, local};
    if (__builtin_add_overflow(local, (long long)_tzi.tz, &tStandard))
        return {-1, local};
    if (isdst == 0)
        return {shiftAt(tStandard) != 0, tStandard};
    if (fDaylightFits && shiftAt(tDaylight))
        return {1, tDaylight};
    // Standard time in force at the standard reading, or a local time
    // inside the hour skipped by the spring switch.
    if (!shiftAt(tStandard) || fDaylightFits)
        return {0, tStandard};
    return {-1, local};
}

template <class T>
int store(T *pt, Converted<T> c)
{
    *pt = c.t;
    return c.iResult;
}

}  // namespace

int _gmt2loc(time_t *pt)
{
    const time_t t = *pt;
    return store(pt, readZone([t] { return gmtToLocal(t); }));
}

int _gmt2loc64(long long *pt)
{
    const long long t = *pt;
    return store(pt, readZone([t] { return gmtToLocal(t); }));
}

int _loc2gmt(time_t *pt, int isdst)
{
    const time_t t = *pt;
    return store(pt, readZone([t, isdst] { return localToGmt(t, isdst); }));
}

int _loc2gmt64(long long *pt, int isdst)
{
    const long long t = *pt;
    return store(pt, readZone([t, isdst] { return localToGmt(t, isdst); }));
}
