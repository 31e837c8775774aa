// The sysctl leaves this system computes: kern.boottime, kern.bootfile,
// hw.hw_model and hw.ncpus, each once and then kept. They are written
// without a lock of their own: every caller computes the same value.
#include <os2.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>
#include <PellanLIBC/fib.h>

#include "misc/sysctl_internal.h"

namespace {

ULONG msSinceBoot()
{
    ULONG ul = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ul, sizeof(ul));
    return ul;
}

// How often the millisecond counter has wrapped since boot, from the
// uptime of the high-resolution timer (0 without one).
unsigned long long counterWraps()
{
    ULONG ulFreq = 0;
    QWORD qw;
    if (DosTmrQueryFreq(&ulFreq) != NO_ERROR || !ulFreq || DosTmrQueryTime(&qw) != NO_ERROR)
        return 0;
    unsigned long long ullTicks = (static_cast<unsigned long long>(qw.ulHi) << 32) | qw.ulLo;
    unsigned long long ullMs = ullTicks / ulFreq * 1000 + ullTicks % ulFreq * 1000 / ulFreq;
    return ullMs >> 32;
}

// The time of day less the milliseconds since boot, in whole seconds:
// the time of day's milliseconds are each process's own estimate (its
// hundredths lined up with the millisecond counter when it first asked),
// and two processes would disagree by up to ten milliseconds. The counter
// is read on both sides of the time of day, so that both come from one
// millisecond.
time_t bootSeconds()
{
    struct timeval tv;
    ULONG msBefore, msAfter;
    do {
        msBefore = msSinceBoot();
        gettimeofday(&tv, nullptr);
        msAfter = msSinceBoot();
    } while (msAfter != msBefore);
    long long llMs = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000 - msBefore -
                     static_cast<long long>(counterWraps() << 32);
    return time_t(llMs / 1000);
}

int kernBootTime(struct sysctl_oid *pOid, void *, int, struct sysctl_req *req)
{
    static struct timeval s_tv;
    static bool s_fDone;
    if (!s_fDone) {
        s_tv.tv_sec = bootSeconds();
        s_fDone = true;
    }
    return corvx0::sysctlHandleOpaque(pOid, &s_tv, sizeof(s_tv), req);
}

int kernBootFile(struct sysctl_oid *pOid, void *, int, struct sysctl_req *req)
{
    static char s_szFile[11];
    if (!s_szFile[0]) {
        memcpy(s_szFile + 1, ":/OS2KRNL", 10);
        s_szFile[0] = char('@' + __libc_GpFIBGIS->SIS_BootDrv);
    }
    return corvx0::sysctlHandleString(pOid, s_szFile, sizeof(s_szFile), req);
}

int hwModel(struct sysctl_oid *pOid, void *, int, struct sysctl_req *req)
{
    static char s_szModel[17];
    if (!s_szModel[0]) {
        unsigned uMax, auVendor[3];
        __asm__ __volatile__("cpuid" : "=a"(uMax), "=b"(auVendor[0]), "=d"(auVendor[1]), "=c"(auVendor[2]) : "a"(0));
        memcpy(s_szModel, auVendor, sizeof(auVendor));
    }
    return corvx0::sysctlHandleString(pOid, s_szModel, sizeof(s_szModel), req);
}

int hwNcpus(struct sysctl_oid *pOid, void *, int, struct sysctl_req *req)
{
    return corvx0::sysctlHandleInt(pOid, nullptr, int(sysconf(_SC_NPROCESSORS_ONLN)), req);
}

}  // namespace

CORVX0_SYSCTL_PROC(_kern, KERN_BOOTTIME, boottime, CTLFLAG_RD, kernBootTime, "S,timeval", "System boottime");
CORVX0_SYSCTL_PROC(_kern, KERN_BOOTFILE, bootfile, CTLFLAG_RD, kernBootFile, "A", "Kernel file");
CORVX0_SYSCTL_PROC(_hw, HW_MODEL, hw_model, CTLFLAG_RD, hwModel, "A", "Process model");
CORVX0_SYSCTL_PROC(_hw, HW_NCPU, ncpus, CTLFLAG_RD, hwNcpus, "UI", "number of cpus");
