/*
 * Keeps one growable stack of longs shared by all callers; push and pop return 0 on failure.
 */
#include <limits.h>
#include <stdlib.h>

#include "calc.h"

static long *values;
static int count, room;

int push(long value)
{
    if (count == room) {
        if (room > INT_MAX / 2)
            return 0;
        /* Kept apart from values so a failed realloc leaves the old stack intact; room goes 0, 4,
           8. */
        long *grown = realloc(values, sizeof *values * (size_t)(room ? room * 2 : 4));
        if (!grown)
            return 0;
        values = grown;
        room = room ? room * 2 : 4;
    }
    values[count++] = value;
    return 1;
}

int pop(long *value)
{
    /* When empty, *value stays unwritten. */
    if (count == 0)
        return 0;
    *value = values[--count];
    return 1;
}

int depth(void)
{
    return count;
}
