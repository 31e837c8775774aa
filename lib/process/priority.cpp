// getpriority, setpriority and nice over the process back end, logged in
// the process group.
#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <PellanLIBC/back_process.h>
#include <PellanLIBC/logging.h>

namespace {

// Each call logs its entry, asks the back end and leaves through failed or succeeded, which close
// the log record with the timestamp from the entry. The back end reports failure as a negated
// errno and hands the priority back through a pointer, so a negative priority cannot be mistaken
// for an error there.
constexpr unsigned kGroup = __LIBC_LOG_GRP_PROCESS;

int failed(unsigned uTS, const char *pszFunction, int rc)
{
    errno = -rc;
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret -1 - errno=%d\n", -rc);
    return -1;
}

int succeeded(unsigned uTS, const char *pszFunction, int iRet)
{
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", iRet);
    return iRet;
}

}  // namespace

int getpriority(int iWhich, id_t idWho)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_getpriority", "iWhich=%d idWho=%d\n", iWhich, int(idWho));
    int iPrio;
    int rc = __libc_Back_processGetPriority(iWhich, idWho, &iPrio);
    // A priority of -1 looks like a failure to the caller; success leaves errno alone here, so
    // clearing it beforehand tells them apart.
    return rc ? failed(uTS, "_std_getpriority", rc) : succeeded(uTS, "_std_getpriority", iPrio);
}

int setpriority(int iWhich, id_t idWho, int iPrio)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_setpriority", "iWhich=%d idWho=%d iPrio=%d\n", iWhich,
                                   int(idWho), iPrio);
    int rc = __libc_Back_processSetPriority(iWhich, idWho, iPrio);
    return rc ? failed(uTS, "_std_setpriority", rc) : succeeded(uTS, "_std_setpriority", 0);
}

int nice(int iIncr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_nice", "iIncr=%d\n", iIncr);
    int iPrio;
    int rc = __libc_Back_processGetPriority(PRIO_PROCESS, 0, &iPrio);
    if (rc)
        return failed(uTS, "_std_nice", rc);
    // An increment of 0 only reads the priority.
    if (iIncr) {
        // The sum is taken in 64 bits, as an increment near INT_MAX would overflow an int before
        // the clamp.
        long long llPrio = static_cast<long long>(iPrio) + iIncr;
        iPrio = llPrio < PRIO_MIN ? PRIO_MIN : llPrio > PRIO_MAX ? PRIO_MAX : static_cast<int>(llPrio);
        rc = __libc_Back_processSetPriority(PRIO_PROCESS, 0, iPrio);
        if (rc)
            return failed(uTS, "_std_nice", rc);
    }
    return succeeded(uTS, "_std_nice", iPrio);
}
