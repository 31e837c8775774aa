// Information blocks: the PIB, the per-thread TIB that FS points at, and the
// global and local information segments.
#include <asm/ldt.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/sysinfo.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "local_time.h"
#include "processstate.h"
#include "threadblock.h"

namespace os2 {

// Makes FS of the calling thread address its block. The host keeps this descriptor per thread, so
// each thread must make the call for itself; a failure ends the process.
void bindThreadBlock(ThreadBlock *block)
{
    struct user_desc d;
    memset(&d, 0, sizeof(d));
    d.entry_number = kTibGdtEntry;
    d.base_addr = static_cast<unsigned>(reinterpret_cast<uintptr_t>(block));
    // The limit is the last valid offset, counted in bytes because limit_in_pages stays 0.
    d.limit = kThreadBlockSize - 1;
    d.seg_32bit = 1;
    d.useable = 1;
    if (syscall(SYS_set_thread_area, &d) != 0)
        fatal("cannot set the TIB selector of a thread");
    // The processor reads the descriptor when the selector is loaded, so this must follow the
    // system call.
    __asm__ __volatile__("movw %w0, %%fs" : : "r"(kTibSelector) : "memory");
}

// Adds status bits and clears none. The PIB takes the whole value, the local segment only the low
// eight bits: 0x110 arrives there as 0x10.
void setProcessStatus(uint32_t bits)
{
    if (gProcess.pib)
        gProcess.pib->pib_flstatus |= bits;
    OS2_PLATFORM_LIS->rfProcStatus |= static_cast<UCHAR>(bits);
}

// Fills the clock fields of the global segment from one reading of the
// clocks: local seconds, milliseconds since start, hundredths, date and time.
static void refreshGlobalTime(PGINFOSEG g)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ULONG ms = static_cast<ULONG>(monotonicMs());
    time_t now = ts.tv_sec;
    struct tm lt;
    localTimeOf(now, &lt);
    g->SIS_BigTime = static_cast<ULONG>(now + lt.tm_gmtoff);
    g->SIS_MsCount = ms;
    g->SIS_HrsTime = static_cast<UCHAR>(lt.tm_hour);
    g->SIS_MinTime = static_cast<UCHAR>(lt.tm_min);
    g->SIS_SecTime = static_cast<UCHAR>(lt.tm_sec);
    g->SIS_HunTime = static_cast<UCHAR>(ts.tv_nsec / 10000000);
    // tm_gmtoff counts seconds east of UTC, this field minutes west: an offset of 3600 gives -60,
    // stored as 0xFFC4.
    g->SIS_TimeZone = static_cast<USHORT>(-lt.tm_gmtoff / 60);
    g->SIS_DayDate = static_cast<UCHAR>(lt.tm_mday);
    g->SIS_MonDate = static_cast<UCHAR>(lt.tm_mon + 1);
    g->SIS_YrsDate = static_cast<USHORT>(lt.tm_year + 1900);
    g->SIS_DOWDate = static_cast<UCHAR>(lt.tm_wday);
}

// gProcess must already hold the process ids and a PIB with its environment and command line
// pointers set. The local segment is zeroed here, so status bits set there earlier by
// setProcessStatus() do not survive.
void initInformationSegments(uint32_t sessionId)
{
    PGINFOSEG g = OS2_PLATFORM_GIS;
    memset(g, 0, sizeof(*g));
    refreshGlobalTime(g);
    const InstanceSettings &s = instance().settings;
    g->SIS_ClkIntrvl = 310;
    g->SIS_VerMajor = static_cast<UCHAR>(s.versionMajor);
    g->SIS_VerMinor = static_cast<UCHAR>(s.versionMinor);
    g->SIS_CurScrnGrp = static_cast<UCHAR>(sessionId);
    g->SIS_MaxScrnGrp = 255;
    g->SIS_HugeShfCnt = 3;
    g->SIS_ProtMdOnly = 1;
    g->SIS_FgndPID = gProcess.pid;
    g->SIS_Dynamic = 1;
    g->SIS_MaxWait = 3;
    g->SIS_MinSlice = 32;
    g->SIS_MaxSlice = 248;
    g->SIS_BootDrv = 3;
    g->SIS_MaxVioWinSG = 240;
    g->SIS_MaxPresMgrSG = 240;

    PLINFOSEG l = OS2_PLATFORM_LIS;
    memset(l, 0, sizeof(*l));
    l->pidCurrent = gProcess.pid;
    l->pidParent = gProcess.ppid;
    l->prtyCurrent = 0x0200;
    l->tidCurrent = 1;
    l->sgCurrent = static_cast<USHORT>(sessionId);
    l->fForeground = 1;
    l->typeProcess = PT_WINDOWABLEVIO;
    PIB *pib = gProcess.pib;
    uintptr_t env = reinterpret_cast<uintptr_t>(pib->pib_pchenv);
    uintptr_t cmd = reinterpret_cast<uintptr_t>(pib->pib_pchcmd);
    // The selector is for the 64 KB block in which the environment starts, and the command line is
    // given as an offset from that block's base. With env at 0x123400 and cmd at 0x123480 the base
    // is 0x120000 and the offset 0x3480.
    l->selEnvironment = OS2_FLAT_TO_SEL(env & ~uintptr_t(0xFFFF));
    l->offCmdLine = static_cast<USHORT>(cmd - (env & ~uintptr_t(0xFFFF)));
    l->hmod = static_cast<USHORT>(kExecutableModuleHandle);
}

}  // namespace os2

using namespace os2;

extern "C" {

// Stores the count in the global segment as well as returning it. The cast keeps the low 32 bits,
// so it wraps after about 49.7 days.
OS2API ULONG APIENTRY os2MsCount(void)
{
    ULONG ms = static_cast<ULONG>(monotonicMs());
    OS2_PLATFORM_GIS->SIS_MsCount = ms;
    return ms;
}

OS2API ULONG APIENTRY os2BigTime(void)
{
    ULONG t = static_cast<ULONG>(localSecondsOf(realtimeSeconds()));
    OS2_PLATFORM_GIS->SIS_BigTime = t;
    return t;
}

// The result points at the live segment, not a copy: later refreshes change what the caller sees.
OS2API PGINFOSEG APIENTRY os2RefreshGlobalTime(void)
{
    refreshGlobalTime(OS2_PLATFORM_GIS);
    return OS2_PLATFORM_GIS;
}

// Either pointer may be null to skip that block; the global segment's clock is refreshed in any
// case.
OS2API APIRET APIENTRY DosGetInfoBlocks(PTIB *pptib, PPIB *pppib)
{
    os2::PlatformCall call;
    if (pptib)
        *pptib = os2CurrentTib();
    if (pppib)
        *pppib = gProcess.pib;
    refreshGlobalTime(OS2_PLATFORM_GIS);
    return NO_ERROR;
}

}  // extern "C"
