// The slow paths of the heap: a contended heap mutex, and the end of a
// process whose heap is corrupt.
#include <stdarg.h>
#include <PellanLIBC/panic.h>

#include "heap_core.h"

extern "C" void _um_abort(const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    __libc_Back_panicV(0, nullptr, pszFormat, args);
}

void umAssertFailed(const char *pszExpr, const char *pszFile, unsigned uLine)
{
    __libc_Back_panic(0, nullptr, "Assertion failed: %s, file %s, line %u\n", pszExpr, pszFile, uLine);
}

void umLockContended(_uheap *h)
{
    _fmutex *sem = &h->fsem;
    for (int i = 0; i < 1024; i++) {
        __builtin_ia32_pause();
        if (sem->fs == _FMS_AVAILABLE && _fmutex_request(sem, _FMR_NOWAIT) == 0)
            return;
    }
    if (_fmutex_request(sem, _FMR_IGNINT) != 0)
        _fmutex_abort(sem, "request");
}
