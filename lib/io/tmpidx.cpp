// The process-wide counter of temporary-file numbers, 10000000 to
// 99999999 with wrap-around, under its own mutex; and the next numbered
// name of the current directory that no file has.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/tmpidx.h>

extern "C" {

// Hands out numbered temporary names by advancing one shared counter until access finds no file of
// that name. The counter holds the last number tried and is stepped before use, so a new search
// starts behind the previous one. _init1_tmp has to create the mutex before the first search. A
// name is only found, not created, so another process can still take it first.
int _tmpidx = __LIBC_TMPIDX_FIRST;
_fmutex _tmpidx_fmutex;

void _tmpidx_lock(void)
{
    if (_fmutex_request(&_tmpidx_fmutex, _FMR_IGNINT) != 0)
        _fmutex_abort(&_tmpidx_fmutex, "request");
}

void _tmpidx_unlock(void)
{
    // A thread that does not hold the mutex ends in the abort instead of releasing another
    // thread's lock.
    if (!_fmutex_is_owner(&_tmpidx_fmutex))
        _fmutex_abort(&_tmpidx_fmutex, "release not owner");
    if (_fmutex_release(&_tmpidx_fmutex) != 0)
        _fmutex_abort(&_tmpidx_fmutex, "release");
}

void _init1_tmp(void)
{
    _fmutex_checked_create(&_tmpidx_fmutex, 0);
}

// Needs 15 bytes at psz: 10000042 gives "./10000042.tmp" and the null.
void __libc_tmpidxName(char *psz, int iNumber)
{
    memcpy(psz, "./", 2);
    for (int i = 9; i >= 2; i--, iNumber /= 10)
        psz[i] = char('0' + iNumber % 10);
    memcpy(psz + 10, ".tmp", 5);
}

// pchFile must point into pszName, because the digits are written through one and the file is
// looked up through the other.
int __libc_tmpidxFind(char *pchFile, const char *pszName, const char *pszPrefix, size_t cchPrefix)
{
    _tmpidx_lock();
    int iStart = _tmpidx;
    for (;;) {
        _tmpidx = _tmpidx >= __LIBC_TMPIDX_LAST ? __LIBC_TMPIDX_FIRST : _tmpidx + 1;
        // A full lap found no free name.
        if (_tmpidx == iStart) {
            _tmpidx_unlock();
            errno = EINVAL;
            return -1;
        }
        int iNumber = _tmpidx;
        for (int i = 7, n = iNumber; i >= 0; i--, n /= 10)
            pchFile[i] = char('0' + n % 10);
        memcpy(pchFile + 8, ".tmp", 5);
        // The prefix covers the leading digits, so the changing ones stay: "QRN" over 10000042
        // gives "QRN00042.tmp".
        memcpy(pchFile, pszPrefix, cchPrefix);
        errno = 0;
        if (access(pszName, 0) == 0)
            continue;
        // Saved because unlocking may change errno. Only ENOENT means a free name; other errors go
        // to the caller.
        int iErrno = errno;
        _tmpidx_unlock();
        errno = iErrno;
        return iErrno == ENOENT ? iNumber : -1;
    }
}

int _tmpidxnam(char *string)
{
    memcpy(string, "./", 2);
    int iSavedErrno = errno;
    int iNumber = __libc_tmpidxFind(string + 2, string, "", 0);
    // A successful search leaves ENOENT behind, which the caller should not see.
    if (iNumber >= 0)
        errno = iSavedErrno;
    return iNumber;
}

}  // extern "C"

__LIBC_CRTINIT1(0500, _init1_tmp);
