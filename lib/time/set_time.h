// __settime: the operating system's clock set to a local time; 0 or -1.
#pragma once

#include <sys/time.h>

extern "C" __LIBC_EXPORT int __settime(const struct timeval *ptvLocal);
