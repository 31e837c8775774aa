// __ftime: the operating system's clock as local seconds since 1970 and
// milliseconds, never earlier than a previous reading; zone fields 0.
#pragma once

#include <sys/timeb.h>

extern "C" __LIBC_EXPORT void __ftime(struct timeb *ptb);
