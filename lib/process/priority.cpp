// getpriority, setpriority and nice over the process back end.
#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <PellanLIBC/back_process.h>

namespace {

int failed(int rc)
{
    errno = -rc;
    return -1;
}

}  // namespace

int getpriority(int iWhich, id_t idWho)
{
    int iPrio;
    int rc = __libc_Back_processGetPriority(iWhich, idWho, &iPrio);
    return rc ? failed(rc) : iPrio;
}

int setpriority(int iWhich, id_t idWho, int iPrio)
{
    int rc = __libc_Back_processSetPriority(iWhich, idWho, iPrio);
    return rc ? failed(rc) : 0;
}

int nice(int iIncr)
{
    int iPrio;
    int rc = __libc_Back_processGetPriority(PRIO_PROCESS, 0, &iPrio);
    if (rc)
        return failed(rc);
    if (iIncr) {
        long long llPrio = static_cast<long long>(iPrio) + iIncr;
        iPrio = llPrio < PRIO_MIN ? PRIO_MIN : llPrio > PRIO_MAX ? PRIO_MAX : static_cast<int>(llPrio);
        rc = __libc_Back_processSetPriority(PRIO_PROCESS, 0, iPrio);
        if (rc)
            return failed(rc);
    }
    return iPrio;
}
