// tzset and the time zone of the C locale: the standard name and UTC
// offset at the start of TZ ("CET-1", "EST5", "UTC0", "<+0530>-5:30"), UTC
// when TZ is unset or unreadable. Daylight-saving rules are not applied.
#include <stdlib.h>
#include <time.h>

long _timezone;

namespace {

// Reads [+|-]hh[:mm[:ss]]; false when there is no number.
bool readOffset(const char *&p, long *plSeconds)
{
    long lSign = 1;
    if (*p == '+' || *p == '-')
        lSign = *p++ == '-' ? -1 : 1;
    long alParts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i && *p != ':')
            break;
        if (i)
            ++p;
        if (*p < '0' || *p > '9')
            return i > 0;
        long l = 0;
        for (int n = 0; n < 3 && *p >= '0' && *p <= '9'; ++n)
            l = l * 10 + (*p++ - '0');
        alParts[i] = l;
    }
    if (alParts[0] > 24 || alParts[1] > 59 || alParts[2] > 59)
        return false;
    *plSeconds = lSign * (alParts[0] * 3600 + alParts[1] * 60 + alParts[2]);
    return true;
}

long offsetOf(const char *psz)
{
    if (!psz || !*psz)
        return 0;
    const char *p = psz;
    if (*p == '<') {
        while (*p && *p != '>')
            ++p;
        if (*p != '>')
            return 0;
        ++p;
    } else {
        int n = 0;
        while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
            ++p, ++n;
        if (n < 3)
            return 0;
    }
    long l = 0;
    return readOffset(p, &l) ? l : 0;
}

}  // namespace

void tzset(void)
{
    _timezone = offsetOf(getenv("TZ"));
    _tzset_flag = 1;
}
