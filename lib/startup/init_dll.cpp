// The per-process bootstrap of the library. The library's entry routine
// and a program's start-up both call it; the first call does the work,
// every call casts its heap vote. In a fork child the copied data already
// says the work is done.
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/memory.h>
#include <os2/sysinfo.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/startup_services.h>
#include <PellanLIBC/thread.h>
#include <stdlib.h>

#include "sys/tib_selector.h"

extern "C" {
unsigned char _osmajor;
unsigned char _osminor;
unsigned long _sys_gcbVirtualAddressLimit;
int _sys_pid;
int _sys_ppid;
unsigned long _sys_clock0_ms;
_fmutex _sys_heap_fmutex;
_fmutex _sys_gmtxHimem;
_fmutex __libc_gmtxExec;
int __libc_gfNoUnix;
unsigned long *__libc_gpTLS;
}

namespace {

// Set by the first call that gets past the vote. Start-up runs on the
// first thread before any other exists: a plain variable will do.
int gfInitDone;

// High memory is used from version 20.40 on and only above 512 MB.
constexpr ULONG kHighMemoryLineMB = 512;
// The limit in bytes must fit 32 bits.
constexpr ULONG kLargestLimitMB = 4095;

void queryVirtualAddressLimit(ULONG ulMajor, ULONG ulMinor)
{
    _sys_gcbVirtualAddressLimit = 0;
    ULONG cMB = 0;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &cMB, sizeof(cMB));
    }
    if (rc == NO_ERROR && cMB > kHighMemoryLineMB && (ulMajor > 20 || (ulMajor == 20 && ulMinor >= 40)))
        _sys_gcbVirtualAddressLimit = (cMB < kLargestLimitMB ? cMB : kLargestLimitMB) << 20;
}

#define INIT_ASSERT(expr, ...) \
    __libc_LogAssert(nullptr, __LIBC_LOG_GRP_INITTERM, "__init_dll", __FILE__, __LINE__, #expr, __VA_ARGS__)

}  // namespace

extern "C" int __init_dll(int fFlags, unsigned long hmod)
{
    __libc_HeapVote(fFlags & __LIBC_INIT_FLAGS_HIGHMEM_HEAP);
    if (fFlags & __LIBC_INIT_FLAGS_NO_UNIX)
        __libc_gfNoUnix = 1;
    if (gfInitDone)
        return 0;
    gfInitDone = 1;

    if (__libc_back_fibInit(0) != 0)
        return -1;

    ULONG aulVersion[2] = {0, 0};
    {
        corvx0::TibSelectorScope fs;
        DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, aulVersion, sizeof(aulVersion));
    }
    _osmajor = static_cast<unsigned char>(aulVersion[0]);
    _osminor = static_cast<unsigned char>(aulVersion[1]);
    queryVirtualAddressLimit(aulVersion[0], aulVersion[1]);

    _sys_pid = __libc_GpFIBLIS->pidCurrent;
    _sys_ppid = __libc_GpFIBLIS->pidParent;

    if (_fmutex_create2(&_sys_heap_fmutex, 0, "LIBC SYS Heap Mutex") != NO_ERROR ||
        _fmutex_create2(&_sys_gmtxHimem, 0, "LIBC SYS Highmem Mutex") != NO_ERROR ||
        _fmutex_create2(&__libc_gmtxExec, 0, "LIBC SYS Exec Mutex") != NO_ERROR)
        return -1;

    PULONG pulTLS = nullptr;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosAllocThreadLocalMemory(1, &pulTLS);
    }
    if (rc != NO_ERROR) {
        INIT_ASSERT(rc == NO_ERROR, "DosAllocThreadLocalMemory() failed. rc=%d\n", rc);
        return -1;
    }
    __libc_gpTLS = pulTLS;

    if (_sys_init_environ(__libc_GpFIBPIB->pib_pchenv) != 0) {
        INIT_ASSERT(_sys_init_environ, "_sys_init_environ() failed\n");
        return -1;
    }
    if (!__libc_spmSelf()) {
        INIT_ASSERT(__libc_spmSelf, "__libc_spmSelf() failed\n");
        return -1;
    }
    if (__libc_back_fsInit() != 0) {
        INIT_ASSERT(__libc_back_fsInit, "__libc_back_fsInit() failed\n");
        return -1;
    }
    if (__libc_fhInit() != 0) {
        INIT_ASSERT(__libc_fhInit, "__libc_fhInit() failed\n");
        return -1;
    }
    if (__libc_back_signalInit() != 0) {
        INIT_ASSERT(__libc_back_signalInit, "__libc_back_signalInit() failed\n");
        return -1;
    }
    if (const char *pszHooks = getenv("LIBC_HOOK_DLLS"))
        __libc_back_hooksInit(pszHooks, hmod);

    _sys_clock0_ms = os2MsCount();
    return 0;
}
