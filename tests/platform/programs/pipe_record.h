// The 268-byte message that the pipe tests and their server exchange.
#pragma once

#include <os2.h>

struct PipeRecord {
    ULONG code;
    LONG seconds;
    char path[260];
};
static_assert(sizeof(PipeRecord) == 268);
