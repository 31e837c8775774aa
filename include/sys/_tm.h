/* The broken-down time: nine signed 32-bit fields in this order and no
   others. Shared by <time.h> and the library's per-thread block. */
#ifndef _SYS__TM_H_
#define _SYS__TM_H_

struct tm {
    int tm_sec;     /* seconds after the minute, 0-60 */
    int tm_min;     /* minutes after the hour, 0-59 */
    int tm_hour;    /* hours since midnight, 0-23 */
    int tm_mday;    /* day of the month, 1-31 */
    int tm_mon;     /* months since January, 0-11 */
    int tm_year;    /* years since 1900 */
    int tm_wday;    /* days since Sunday, 0-6 */
    int tm_yday;    /* days since January 1, 0-365 */
    int tm_isdst;   /* daylight saving time: positive in effect, 0 not, negative unknown */
};

#endif
