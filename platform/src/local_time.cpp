// The instance's time zone and the conversions of file times.
#include "local_time.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "instance.h"

namespace os2 {

namespace {

struct ZoneSection {
    uint32_t ready;
    uint32_t hasZone;      // 0: the host's own zone
    char     zone[256];
};

pthread_once_t gZoneOnce = PTHREAD_ONCE_INIT;

// The process takes the instance's zone for the host's time functions.
void applyZone()
{
    auto *s = static_cast<ZoneSection *>(instanceSection("localtime", sizeof(ZoneSection)));
    char zone[sizeof(ZoneSection::zone)] = "";
    bool has = false;
    if (s) {
        InstanceLock lock;
        if (!s->ready) {
            const char *z = getenv("OS2_TZ");
            if (!z || !*z)
                z = getenv("TZ");
            if (z && strlen(z) < sizeof(s->zone)) {
                snprintf(s->zone, sizeof(s->zone), "%s", z);
                s->hasZone = 1;
            }
            s->ready = 1;
        }
        has = s->hasZone;
        memcpy(zone, s->zone, sizeof(zone));
    }
    if (has)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    tzset();
}

void ensureZone() { pthread_once(&gZoneOnce, applyZone); }

}  // namespace

// The last moments each thread converted: a file's three times are often
// one, and the same files are asked about again and again. The zone never
// changes once the process took the instance's. (Initial-exec, as the
// platform is loaded with the program: no look-up on every conversion.)
struct RecentTimes {
    time_t   moment[4];
    struct tm local[4];
    unsigned count, next;
};
thread_local RecentTimes tRecent __attribute__((tls_model("initial-exec")));

void localTimeOf(time_t t, struct tm *out)
{
    RecentTimes &r = tRecent;
    for (unsigned i = 0; i < r.count; ++i)
        if (r.moment[i] == t) {
            *out = r.local[i];
            return;
        }
    ensureZone();
    localtime_r(&t, out);
    unsigned i = r.next;
    r.next = (i + 1) % 4;
    if (r.count < 4)
        ++r.count;
    r.moment[i] = t;
    r.local[i] = *out;
}

time_t momentOfLocal(struct tm *local)
{
    ensureZone();
    return mktime(local);
}

time_t localSecondsOf(time_t t)
{
    struct tm lt;
    localTimeOf(t, &lt);
    return t + lt.tm_gmtoff;
}

void fileDateTimeOf(time_t t, FDATE *date, FTIME *time)
{
    struct tm lt;
    localTimeOf(t, &lt);
    if (lt.tm_year < 80) {
        *date = FDATE{1, 1, 0};
        *time = FTIME{0, 0, 0};
        return;
    }
    if (lt.tm_year > 80 + 127) {
        *date = FDATE{31, 12, 127};
        *time = FTIME{29, 59, 23};
        return;
    }
    date->day = USHORT(lt.tm_mday);
    date->month = USHORT(lt.tm_mon + 1);
    date->year = USHORT(lt.tm_year - 80);
    time->twosecs = USHORT(lt.tm_sec / 2 > 29 ? 29 : lt.tm_sec / 2);
    time->minutes = USHORT(lt.tm_min);
    time->hours = USHORT(lt.tm_hour);
}

bool momentOfFileDateTime(FDATE date, FTIME time, time_t *out)
{
    if (date.day < 1 || date.month < 1 || date.month > 12 || time.twosecs > 29 || time.minutes > 59 ||
        time.hours > 23)
        return false;
    struct tm lt = {};
    lt.tm_mday = date.day;
    lt.tm_mon = date.month - 1;
    lt.tm_year = date.year + 80;
    lt.tm_hour = time.hours;
    lt.tm_min = time.minutes;
    lt.tm_sec = time.twosecs * 2;
    lt.tm_isdst = -1;
    time_t t = momentOfLocal(&lt);
    if (t == time_t(-1) || lt.tm_mday != date.day)
        return false;  // 31 February
    *out = t;
    return true;
}

}  // namespace os2
