// _tzset_flag: non-zero once tzset has read the time-zone setting; the
// environment functions clear it after every change, so that the next
// time conversion reads TZ again.
#include <sys/cdefs.h>

extern "C" __LIBC_EXPORT int _tzset_flag;
int _tzset_flag;
