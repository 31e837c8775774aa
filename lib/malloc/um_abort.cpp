// The end of a process whose heap is corrupt.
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
