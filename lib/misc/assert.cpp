// The failed assertion: its report on the standard error stream, flushed,
// so that it follows what the program wrote there before; then abort.
#include <assert.h>
#include <PellanLIBC/logging.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" void _assert(const char *pszExpr, const char *pszFile, unsigned uLine)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "pszExpr=%s pszFile=%s uLine=%u\n",
                  pszExpr, pszFile, uLine);
    fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", pszExpr, pszFile, uLine);
    fflush(stderr);
    abort();
}
