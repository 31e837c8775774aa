// The local time of the machine instance: one time zone for all its
// processes, the zone of the process that created the instance (its TZ, or
// the host's zone when it had none), or OS2_TZ when that process had it set.
// File times, DosGetDateTime and the global information segment all follow
// it.
#pragma once

#include <os2/filesys.h>
#include <time.h>

namespace os2 {

// The local time of a moment (UTC seconds).
void localTimeOf(time_t t, struct tm *out);
// The UTC seconds of a local time (tm_isdst -1: as the zone has it then).
time_t momentOfLocal(struct tm *local);
// Seconds since 1970 counted in local time (UTC + the zone's offset).
time_t localSecondsOf(time_t t);

// A moment as an OS/2 file date and time (two-second steps; before 1980:
// 1 January 1980, 00:00:00).
void fileDateTimeOf(time_t t, FDATE *date, FTIME *time);
// The moment of a file date and time; false for a date or time that is no
// valid one.
bool momentOfFileDateTime(FDATE date, FTIME time, time_t *out);

}  // namespace os2
