// The failed assertion: its report on the standard error handle, then
// abort.
//
// The report is written straight to handle 2, not through a stream.
#include <assert.h>
#include <os2/file.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

namespace {

void put(const char *psz)
{
    ULONG cbDone;
    DosWrite(HF_STDERR, psz, strlen(psz), &cbDone);
}

}  // namespace

extern "C" void _assert(const char *pszExpr, const char *pszFile, unsigned uLine)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "pszExpr=%s pszFile=%s uLine=%u\n",
                  pszExpr, pszFile, uLine);
    char szLine[12];
    char *pch = szLine + sizeof(szLine);
    *--pch = '\0';
    do
        *--pch = static_cast<char>('0' + uLine % 10);
    while (uLine /= 10);
    put("Assertion failed: ");
    put(pszExpr);
    put(", file ");
    put(pszFile);
    put(", line ");
    put(pch);
    put("\n");
    abort();
}
