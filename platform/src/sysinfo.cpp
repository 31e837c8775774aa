// System information, the environment of the process, date and time, and
// the hard-error, debugger and dump switches.
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/sysinfo.h>
#include <stdio.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "local_time.h"
#include "processstate.h"

using namespace os2;

namespace {

// Hard errors start out enabled. DosError replaces this value whole, so a bit left out of a call
// is switched off.
ULONG gHardErrors = FERR_ENABLEHARDERR;
ULONG gDumpEnabled = 0;

// Reads the kernel's TracerPid line, which is 0 while nothing traces the process. If the status
// file cannot be opened, the answer is no debugger.
bool debuggerAttached()
{
    FILE *f = fopen("/proc/self/status", "re");
    if (!f)
        return false;
    char line[128];
    long tracer = 0;
    while (fgets(line, sizeof(line), f))
        if (sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    fclose(f);
    return tracer != 0;
}

// Computes one value afresh for each index DosQuerySysInfo asks for. An index without a case of
// its own gives 0, not an error.
ULONG sysValue(ULONG index)
{
    const InstanceSettings &s = instance().settings;
    struct sysinfo si;
    // The host is asked only for indexes in this range, and a failed query reads as zero memory.
    // Outside the range si stays uninitialised, so a case that reads it must lie within.
    if (index >= QSV_TOTPHYSMEM && index <= QSV_MAXSHMEM && sysinfo(&si) != 0)
        memset(&si, 0, sizeof(si));
    // Byte counts above 32 bits are capped at the last page boundary below 4 GB. 8 GB,
    // 0x200000000, becomes 0xFFFFF000, where a bare cast would give 0.
    auto mem = [&](unsigned long long v) -> ULONG { return v > 0xFFFFF000ull ? 0xFFFFF000u : ULONG(v); };
    const ULONG limit = s.virtualLimitMB;
    switch (index) {
    case QSV_MAX_PATH_LENGTH:        return 260;
    case QSV_MAX_TEXT_SESSIONS:      return 16;
    case QSV_MAX_PM_SESSIONS:        return 16;
    case QSV_MAX_VDM_SESSIONS:       return 0;
    case QSV_BOOT_DRIVE:             return 3;
    case QSV_DYN_PRI_VARIATION:      return 1;
    case QSV_MAX_WAIT:               return 3;
    case QSV_MIN_SLICE:              return 32;
    case QSV_MAX_SLICE:              return 248;
    case QSV_PAGE_SIZE:              return ULONG(kPageSize);
    case QSV_VERSION_MAJOR:          return s.versionMajor;
    case QSV_VERSION_MINOR:          return s.versionMinor;
    case QSV_VERSION_REVISION:       return 0;
    case QSV_MS_COUNT:               return os2MsCount();
    case QSV_TIME_LOW:               return ULONG(realtimeSeconds());
    case QSV_TIME_HIGH:              return ULONG(static_cast<unsigned long long>(realtimeSeconds()) >> 32);
    // The host counts memory in units of mem_unit bytes. Widening before the multiplication keeps
    // the product from overflowing a 32-bit long.
    case QSV_TOTPHYSMEM:             return mem(static_cast<unsigned long long>(si.totalram) * si.mem_unit);
    case QSV_TOTRESMEM:              return 0;
    case QSV_TOTAVAILMEM:            return mem(static_cast<unsigned long long>(si.freeram) * si.mem_unit);
    // This and QSV_MAXSHMEM are the sizes of the whole arenas, whatever is already allocated in
    // them.
    case QSV_MAXPRMEM:               return ULONG(kLowArenaEnd - kLowArenaBase);
    case QSV_MAXSHMEM:               return ULONG(kSharedArenaEnd - kSharedArenaBase);
    case QSV_TIMER_INTERVAL:         return 310;
    case QSV_MAX_COMP_LENGTH:        return 255;
    // The caller's own session and process are given as the foreground ones.
    case QSV_FOREGROUND_FS_SESSION:  return gProcess.slot ? gProcess.slot->sessionId : 0;
    case QSV_FOREGROUND_PROCESS:     return gProcess.pid;
    case QSV_NUMPROCESSORS:          return ULONG(sysconf(_SC_NPROCESSORS_ONLN));
    // The high arenas count only when the limit is above 512 MB. For the shared one the limit is
    // turned into bytes first: 1024 << 20 is 0x40000000, less the arena's base.
    case QSV_MAXHPRMEM:              return limit > 512 ? ULONG(kHighSharedBase - kHighPrivateBase) : 0;
    case QSV_MAXHSHMEM:              return limit > 512 ? ULONG((ULONG(limit) << 20) - kHighSharedBase) : 0;
    case QSV_MAXPROCESSES:           return kMaxProcesses;
    case QSV_VIRTUALADDRESSLIMIT:    return limit;
    case QSV_INT10ENABLED:           return 0;
    default:                         return 0;
    }
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    if (iStart < 1 || iLast > QSV_MAX || iStart > iLast || !pBuf)
        return ERROR_INVALID_PARAMETER;
    // Both ends of the range are included: indexes 5 to 7 need three ULONGs. The check comes
    // before the first store, so a short buffer is left untouched.
    if (cbBuf < (iLast - iStart + 1) * sizeof(ULONG))
        return ERROR_BUFFER_OVERFLOW;
    ULONG *out = static_cast<ULONG *>(pBuf);
    for (ULONG i = iStart; i <= iLast; ++i)
        *out++ = sysValue(i);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosScanEnv(PCSZ pszName, PCSZ *ppszValue)
{
    if (!pszName || !ppszValue || !*pszName)
        return ERROR_INVALID_PARAMETER;
    if (!gProcess.pib)
        return ERROR_ENVVAR_NOT_FOUND;
    size_t n = strlen(pszName);
    // The environment is a run of zero-terminated strings closed by an empty one, which ends the
    // loop.
    for (const char *p = gProcess.pib->pib_pchenv; *p; p += strlen(p) + 1) {
        // The '=' must follow the name directly, so PATH does not match PATHEXT=. The comparison
        // respects case, and the result points into the process's environment block, not to a
        // copy.
        if (strncmp(p, pszName, n) == 0 && p[n] == '=') {
            *ppszValue = p + n + 1;
            return NO_ERROR;
        }
    }
    return ERROR_ENVVAR_NOT_FOUND;
}

OS2API APIRET APIENTRY DosGetDateTime(PDATETIME pdt)
{
    os2::PlatformCall call;
    if (!pdt)
        return ERROR_INVALID_PARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    localTimeOf(ts.tv_sec, &lt);
    pdt->hours = UCHAR(lt.tm_hour);
    pdt->minutes = UCHAR(lt.tm_min);
    pdt->seconds = UCHAR(lt.tm_sec);
    // A hundredth is 10,000,000 ns: 987,654,321 ns gives 98.
    pdt->hundredths = UCHAR(ts.tv_nsec / 10000000);
    pdt->day = UCHAR(lt.tm_mday);
    pdt->month = UCHAR(lt.tm_mon + 1);
    pdt->year = USHORT(lt.tm_year + 1900);
    // The host counts seconds east of UTC, this field minutes west: two hours east, 7200, becomes
    // -120.
    pdt->timezone = SHORT(-lt.tm_gmtoff / 60);
    pdt->weekday = UCHAR(lt.tm_wday);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosError(ULONG error)
{
    // Any bit other than these two is refused before the stored value changes; 0 is accepted and
    // clears both.
    if (error & ~ULONG(FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION))
        return ERROR_INVALID_PARAMETER;
    gHardErrors = error;
    return NO_ERROR;
}

// Function 2: is a debugger present? (1 yes, 0 no).
OS2API APIRET APIENTRY DosSysCtl(ULONG ulFunction, PVOID)
{
    os2::PlatformCall call;
    if (ulFunction == 2)
        return debuggerAttached() ? 1 : 0;
    return ERROR_INVALID_FUNCTION;
}

OS2API APIRET APIENTRY DosDumpProcess(ULONG flag, ULONG drive, PID pid)
{
    os2::PlatformCall call;
    // Pid 0 skips the lookup. Any other must name a running process, and this is tested before the
    // flag, so a bad pid is reported even with an unknown flag. The lock is released before the
    // switch.
    if (pid) {
        InstanceLock lock;
        ProcessSlot *s = slotByPid(pid);
        if (!s || s->state != SlotState::Running)
            return ERROR_INVALID_PROCID;
    }
    switch (flag) {
    case DDP_DISABLEPROCDUMP:
    case DDP_ENABLEPROCDUMP:
        // Drive 0 passes as no drive given; otherwise a letter of either case is required.
        if (drive && (drive < 'A' || drive > 'Z') && (drive < 'a' || drive > 'z'))
            return ERROR_INVALID_DRIVE;
        gDumpEnabled = flag == DDP_ENABLEPROCDUMP;
        return NO_ERROR;
    case DDP_PERFORMPROCDUMP:
        // Process dumps are not written on this machine.
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

}  // extern "C"
