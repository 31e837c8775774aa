// os2BindThreadToProcessor: a thread kept on the processor it runs on for
// a while, and given back the processors it may run on afterwards. Host
// children inherit the calling thread's set, so a process that DosExecPgm
// starts meanwhile starts on that processor too.
#include <os2/errors.h>
#include <os2/process.h>
#include <sched.h>
#include <string.h>

extern "C" OS2API APIRET APIENTRY os2BindThreadToProcessor(BOOL fBind, PVOID pvSet, ULONG cb)
{
    if (!pvSet)
        return ERROR_INVALID_PARAMETER;
    auto *pb = static_cast<unsigned char *>(pvSet);
    cpu_set_t set;
    if (!fBind) {
        CPU_ZERO(&set);
        for (ULONG i = 0; i < cb && i < sizeof(set); ++i)
            for (int bit = 0; bit < 8; ++bit)
                if (pb[i] & (1u << bit))
                    CPU_SET(int(i * 8 + bit), &set);
        if (!CPU_COUNT(&set))
            return ERROR_INVALID_PARAMETER;
        return sched_setaffinity(0, sizeof(set), &set) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
    }
    int cpu = sched_getcpu();
    if (sched_getaffinity(0, sizeof(set), &set) != 0 || cpu < 0)
        return ERROR_INVALID_PARAMETER;
    memset(pb, 0, cb);
    for (int n = 0; n < CPU_SETSIZE; ++n) {
        if (!CPU_ISSET(n, &set))
            continue;
        if (ULONG(n / 8) >= cb)
            return ERROR_BUFFER_OVERFLOW;
        pb[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof(one), &one) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}
