// Building one log line and the must-complete, locked append of it.
#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

constexpr ULONG kMutexTimeout = 5000;

// Writes text to standard error, turning each line feed that has no
// carriage return before it into CR LF.
void echoToStdErr(const char *pch, size_t cch)
{
    ULONG done;
    size_t start = 0;
    for (size_t i = 0; i < cch && pch[i]; ++i) {
        if (pch[i] != '\n' || (i > 0 && pch[i - 1] == '\r'))
            continue;
        if (i > start)
            DosWrite(HF_STDERR, pch + start, ULONG(i - start), &done);
        DosWrite(HF_STDERR, "\r\n", 2, &done);
        start = i + 1;
    }
    size_t end = start;
    while (end < cch && pch[end])
        ++end;
    if (end > start)
        DosWrite(HF_STDERR, pch + start, ULONG(end - start), &done);
}

// One byte of a line buffer stays free for the newline that ends the line.
constexpr size_t kTextSize = kLineSize - 1;

size_t endLine(char *line, size_t n)
{
    if (n == 0 || line[n - 1] != '\n') {
        line[n++] = '\n';
        line[n] = '\0';
    }
    return n;
}

}  // namespace

size_t formatLineV(char *line, const char *pszFormat, va_list args)
{
    return endLine(line, vsnprintf(line, kTextSize, pszFormat, args));
}

size_t formatLine(char *line, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    size_t n = formatLineV(line, pszFormat, args);
    va_end(args);
    return n;
}

size_t buildMsg(char *line, const char *pszFormatMsg, va_list args, const char *pszFormatPrefix, ...)
{
    va_list prefixArgs;
    va_start(prefixArgs, pszFormatPrefix);
    size_t n = vsnprintf(line, kTextSize, pszFormatPrefix, prefixArgs);
    va_end(prefixArgs);
    if (pszFormatMsg)
        n += vsnprintf(line + n, kTextSize - n, pszFormatMsg, args);
    return endLine(line, n);
}

void write(Instance *pInst, unsigned fGroupAndFlags, const char *pch, size_t cch, bool fStdErr)
{
    ULONG cNesting = 0;
    bool fMustComplete = DosEnterMustComplete(&cNesting) == NO_ERROR;

    APIRET rc = DosRequestMutexSem(pInst->hmtx, kMutexTimeout);
    bool fOwned = rc == NO_ERROR;
    if (rc == ERROR_INVALID_HANDLE || rc == ERROR_SEM_OWNER_DIED) {
        // The mutex is lost: put a new one, owned by this thread, in its
        // place.
        HMTX hmtxNew = 0;
        if (DosCreateMutexSem(nullptr, &hmtxNew, 0, TRUE) == NO_ERROR) {
            HMTX hmtxOld = __atomic_exchange_n(&pInst->hmtx, hmtxNew, __ATOMIC_SEQ_CST);
            DosCloseMutexSem(hmtxOld);
            fOwned = true;
        }
    }

    ULONG done;
    DosWrite(pInst->hFile, pch, ULONG(cch), &done);
    if (fGroupAndFlags & __LIBC_LOG_FLAGS_FLUSH)
        DosResetBuffer(pInst->hFile);

    if (fOwned)
        DosReleaseMutexSem(pInst->hmtx);
    if (fMustComplete)
        DosExitMustComplete(&cNesting);

    if (fStdErr)
        echoToStdErr(pch, cch);
}

}  // namespace corvx0::log
