// _sleep2: a sleep in milliseconds.
#include <os2/thread.h>
#include <stdlib.h>

#include "sys/tib_selector.h"

unsigned _sleep2(unsigned cMillies)
{
    corvx0::TibSelectorScope fs;
    DosSleep(cMillies);
    return 0;
}
