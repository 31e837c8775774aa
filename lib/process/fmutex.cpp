// Fast mutexes: creation, opening, closing, placeholders, the checked
// forms and the fatal report.
#include <os2/file.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>

#include "process/fmutex_internal.h"

using namespace corvx0::fmutex;

extern "C" {

// Sets up and tears down fast mutexes and turns failures of the checked forms into a fatal report.
// Creation fills in the structure and then asks for an event semaphore, whose handle is stored
// only on success; after a failure hev stays 0 and the system's error code is returned. The
// checked forms run the plain ones and hand the result to checked(), which returns only for
// NO_ERROR. pszDesc is kept as a pointer, so the text must outlive the mutex.
unsigned _fmutex_create2(_fmutex *sem, unsigned fFlags, const char *pszDesc)
{
    sem->pszDesc = pszDesc;
    sem->hev = 0;
    sem->Owner = 0;
    sem->fs = _FMS_AVAILABLE;
    sem->flags = static_cast<unsigned char>(fFlags);
    sem->padding[0] = 'f';
    sem->padding[1] = 'm';
    HEV hev = 0;
    APIRET rc = createEventSem(&hev, fFlags & _FMC_SHARED);
    if (rc == NO_ERROR)
        sem->hev = hev;
    return rc;
}

unsigned _fmutex_create(_fmutex *sem, unsigned fFlags)
{
    return _fmutex_create2(sem, fFlags, nullptr);
}

unsigned _fmutex_open(_fmutex *sem)
{
    // Opens through a local copy, so that the call cannot change the handle stored in the mutex.
    HEV hev = sem->hev;
    return openEventSem(&hev);
}

unsigned _fmutex_close(_fmutex *sem)
{
    // Neither state nor owner is looked at: the caller must know that nobody holds or awaits the
    // mutex.
    return closeEventSem(sem->hev);
}

void _fmutex_dummy(_fmutex *sem)
{
    // A placeholder gets no event semaphore, so this cannot fail.
    sem->fs = _FMS_AVAILABLE;
    sem->hev = 0;
    sem->flags = _FMC_DUMMY;
    sem->Owner = 0;
    sem->pszDesc = "dummy";
}

void _fmutex_abort(_fmutex *sem, const char *pszOp)
{
    // Writes straight to the standard error handle, without going through the C streams.
    auto put = [](const char *psz) {
        ULONG cbDone;
        corvx0::TibSelectorScope fs;
        DosWrite(HF_STDERR, psz, strlen(psz), &cbDone);
    };
    put("\r\n_fmutex operation failed: ");
    // Both may be null: _fmutex_create, for one, sets no description.
    if (sem && sem->pszDesc) {
        put(sem->pszDesc);
        put(" ");
    }
    if (pszOp)
        put(pszOp);
    put("\r\n");
    abort();
}

}  // extern "C"

namespace {

// A failed checked operation is fatal: logged, then reported and aborted.
void checked(_fmutex *sem, unsigned rc, const char *pszOp, const char *pszFunction)
{
    if (rc == NO_ERROR)
        return;
    // Logged first, since _fmutex_abort ends the process.
    __libc_LogAssert(nullptr, __LIBC_LOG_GRP_MUTEX, pszFunction, __FILE__, __LINE__, "rc == NO_ERROR",
                     "%s of fmutex %p '%s' failed, rc=%d\n", pszOp, sem, sem && sem->pszDesc ? sem->pszDesc : "",
                     rc);
    _fmutex_abort(sem, pszOp);
}

}  // namespace

extern "C" {

void _fmutex_checked_create(_fmutex *sem, unsigned fFlags)
{
    checked(sem, _fmutex_create(sem, fFlags), "checked create", __func__);
}

void _fmutex_checked_create2(_fmutex *sem, unsigned fFlags, const char *pszDesc)
{
    checked(sem, _fmutex_create2(sem, fFlags, pszDesc), "checked create2", __func__);
}

void _fmutex_checked_open(_fmutex *sem)
{
    checked(sem, _fmutex_open(sem), "open", __func__);
}

void _fmutex_checked_close(_fmutex *sem)
{
    checked(sem, _fmutex_close(sem), "checked close", __func__);
}

}  // extern "C"
