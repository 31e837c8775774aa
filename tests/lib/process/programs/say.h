// Unbuffered, untranslated output of the spawn test programs: their lines
// and their children's interleave in the order they were written.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

inline void say(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

inline void say(const char *pszFormat, ...)
{
    char sz[2048];
    va_list ap;
    va_start(ap, pszFormat);
    int cch = vsnprintf(sz, sizeof(sz), pszFormat, ap);
    va_end(ap);
    if (cch > 0)
        write(1, sz, size_t(cch) < sizeof(sz) ? size_t(cch) : sizeof(sz) - 1);
}
