// __init: program start-up. It finishes the library's bootstrap, closes
// the heap vote, builds argv from the command line into a hand-over block
// on the stack, installs the main thread's exception handler in that
// block, and resumes the start-up object with the stack pointer at the
// block (_sys_init_ret, init_app.S).
//
// The block, 16-byte aligned, stays in place for the life of the program:
//   argc, argv, environ        main's three arguments
//   registration record        the main thread's exception handler
//   argv[0..argc]              the last one NULL
//   the argument pool          each argument as flag byte, text, zero byte
#include <os2/exception.h>
#include <os2/process.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>
#include <stdint.h>

#include "app/environ_array.h"
#include "malloc/default_heaps.h"
#include "startup/command_line.h"

namespace {

// The fixed part of the block; the argv array and the pool follow it.
struct HandOverBlock {
    int argc;
    char **argv;
    char **envp;
    EXCEPTIONREGISTRATIONRECORD RegRec;
};
static_assert(sizeof(HandOverBlock) == 20);

constexpr uintptr_t kBlockAlign = 16;

// A command line with neither program name nor arguments.
const char kNoCommandLine[16] = {};

__attribute__((noreturn)) void failStartup()
{
    DosExit(EXIT_PROCESS, 255);
}

}  // namespace

extern "C" __attribute__((noreturn, visibility("hidden"))) void _sys_init_ret(void *pvBlock);

extern "C" __LIBC_EXPORT __attribute__((noreturn)) void __init(int fFlags)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "fFlags=%#x\n", fFlags);
    if (__init_dll(fFlags, 0) != 0)
        failStartup();
    __libc_HeapEndVoting();

    const char *pszCmd = __libc_GpFIBPIB && __libc_GpFIBPIB->pib_pchcmd ? __libc_GpFIBPIB->pib_pchcmd
                                                                        : kNoCommandLine;
    corvx0::ParsedCommandLine counted = corvx0::parseCommandLine(pszCmd, nullptr, nullptr);
    size_t cbBlock = sizeof(HandOverBlock) + (size_t(counted.argc) + 1) * sizeof(char *) + counted.cbPool;
    cbBlock = (cbBlock + kBlockAlign - 1) & ~(kBlockAlign - 1);
    void *pvStack = __builtin_alloca(cbBlock + kBlockAlign);
    auto *pBlock = reinterpret_cast<HandOverBlock *>((uintptr_t(pvStack) + kBlockAlign - 1) & ~(kBlockAlign - 1));

    char **papszArgv = reinterpret_cast<char **>(pBlock + 1);
    char *pchPool = reinterpret_cast<char *>(papszArgv + counted.argc + 1);
    pBlock->argc = counted.argc;
    pBlock->argv = papszArgv;
    pBlock->envp = _org_environ;
    corvx0::ParsedCommandLine stored = corvx0::parseCommandLine(pszCmd, pchPool, papszArgv);
    papszArgv[counted.argc] = nullptr;
    // A parent wrote the marked block: a flag byte without bit 7 is bad
    // input, not a broken invariant of the library, so it is reported as
    // an error (an assertion would stop the program under strict checks).
    if (stored.cBadFlags)
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, __FILE__, __LINE__,
                        "flags=%x\n", stored.firstBadFlag);

    __libc_spmInheritFree();
    if (__libc_back_signalInitExe(&pBlock->RegRec) != 0)
        failStartup();
    __libc_spmExeInited();

    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "argc=%d argv=%p environ=%p\n",
                  pBlock->argc, pBlock->argv, pBlock->envp);
    _sys_init_ret(pBlock);
}
