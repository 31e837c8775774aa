// getloadavg over the load-average back end.
#include <stdlib.h>
#include <PellanLIBC/back_misc.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

// Hands the array and its count unchecked to the back end; a negative errno becomes -1 with errno
// set, other results pass unchanged.
int getloadavg(double padAvgs[], int cAvgs)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "padAvgs=%p cAvgs=%d\n", padAvgs, cAvgs);
    return corvx0::frontEndResult(uTS, __LIBC_LOG_GRP_MISC, __func__, __libc_Back_miscLoadAvg(padAvgs, cAvgs));
}
