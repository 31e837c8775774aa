// dup and dup2: a second descriptor of the same open file. The copy starts
// without FD_CLOEXEC and O_NOINHERIT, in the table and in the system, and
// no OS/2 handle is ever left without its entry.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <os2.h>
#include <unistd.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>

namespace {

// Duplicates a descriptor along one of two paths. An entry with pOps leaves the work to its
// pfnDuplicate; a plain handle goes through dupHandle for the OS/2 handle and then enterDuplicate
// for the table entry. __dup2 first makes room for the wanted number and closes a target that has
// pOps. Errors of both kinds end in failWith.
constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;
constexpr int kDupAttempts = 4;
constexpr unsigned kCloExec = FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT;

int failWith(int rc)
{
    // Negative values are negated errno codes, so -EBADF sets EBADF; positive ones are OS/2 error
    // codes and need mapping.
    errno = rc < 0 ? -rc : __libc_native2errno(unsigned(rc));
    return -1;
}

// DosDupHandle into *phNew (DUP_NEW_HANDLE for any number), growing the
// table while the process is out of handles.
APIRET dupHandle(int fh, HFILE *phNew)
{
    APIRET rc = NO_ERROR;
    for (int i = 0; i < kDupAttempts; i++) {
        // Each attempt starts from the caller's request, and *phNew changes only on success.
        HFILE hNew = *phNew;
        rc = SafeDosDupHandle(HFILE(fh), &hNew);
        if (rc == NO_ERROR) {
            *phNew = hNew;
            return rc;
        }
        // Another attempt makes sense only when handles ran out and the limit could be raised.
        if (rc != ERROR_TOO_MANY_OPEN_FILES || __libc_FHMoreHandles() != 0)
            break;
    }
    return rc;
}

// The entry of a plain handle's duplicate at hNew; closes hNew on failure.
int enterDuplicate(__LIBC_PFH pFH, HFILE hNew)
{
    __LIBC_PFH pFHNew;
    int fhNew = int(hNew);
    if (int rc = __libc_FHAllocate(fhNew, pFH->fFlags, sizeof(__libc_FileHandle), nullptr, &pFHNew, nullptr);
        rc != 0) {
        // Without an entry the new handle would be open in the system but unknown to the table.
        DosClose(hNew);
        return failWith(rc);
    }
    pFHNew->fFlags = pFH->fFlags;
    pFHNew->iLookAhead = pFH->iLookAhead;
    pFHNew->Inode = pFH->Inode;
    pFHNew->Dev = pFH->Dev;
    // The two entries share the object, so the copy takes a reference of its own.
    if (pFH->pFsInfo)
        pFHNew->pFsInfo = __libc_back_fsInfoObjAddRef(pFH->pFsInfo);
    if (pFH->pszNativePath)
        pFHNew->pszNativePath = _hstrdup(pFH->pszNativePath);
    // Only the copy loses the two flags; the entry of the original is not touched.
    if (__libc_FHSetFlags(pFHNew, fhNew, pFHNew->fFlags & ~unsigned(kCloExec | O_NOINHERIT)) != 0)
        __libc_LogAssert(nullptr, kGroup, "__dup", __FILE__, __LINE__,
                         "!__libc_FHSetFlags(pFHNew, hNew, pFHNew->fFlags)", "\n");
    return fhNew;
}

}  // namespace

extern "C" {

int __dup(int fh)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHEx(fh, &pFH); rc != 0)
        return failWith(rc);
    if (pFH->pOps) {
        int fhNew = -1;
        if (int rc = pFH->pOps->pfnDuplicate ? pFH->pOps->pfnDuplicate(pFH, fh, &fhNew) : -EOPNOTSUPP; rc != 0)
            return failWith(rc);
        return fhNew;
    }
    HFILE hNew = DUP_NEW_HANDLE;
    if (APIRET rc = dupHandle(fh, &hNew); rc != NO_ERROR)
        return failWith(int(rc));
    return enterDuplicate(pFH, hNew);
}

int __dup2(int fh, int fhNew)
{
    __LIBC_PFH pFH;
    if (fhNew < 0)
        return failWith(-EBADF);
    if (int rc = __libc_FHEx(fh, &pFH); rc != 0)
        return failWith(rc);
    // Equal numbers must return before the close below, which would otherwise close the source
    // itself. A plain handle is still checked with the system.
    if (fh == fhNew) {
        ULONG fulState;
        if (!pFH->pOps) {
            if (APIRET rc = SafeDosQueryFHState(HFILE(fh), &fulState); rc != NO_ERROR)
                return failWith(int(rc));
        }
        return fhNew;
    }
    if (int rc = __libc_FHEnsureHandles(fhNew); rc != 0)
        return failWith(rc);
    __LIBC_PFH pFHOld;
    // Only a target with pOps is closed here; an open plain handle is closed by DosDupHandle when
    // it reuses the number.
    if (__libc_FHEx(fhNew, &pFHOld) == 0 && pFHOld->pOps) {
        if (__libc_FHClose(fhNew) != 0)
            return -1;
    }
    if (pFH->pOps) {
        int fhTarget = fhNew;
        if (int rc = pFH->pOps->pfnDuplicate ? pFH->pOps->pfnDuplicate(pFH, fh, &fhTarget) : -EOPNOTSUPP; rc != 0)
            return failWith(rc);
        return fhTarget;
    }
    HFILE hNew = HFILE(fhNew);
    if (APIRET rc = dupHandle(fh, &hNew); rc != NO_ERROR)
        return failWith(int(rc));
    return enterDuplicate(pFH, hNew);
}

int dup(int fh)
{
    return __dup(fh);
}

int dup2(int fh, int fhNew)
{
    return __dup2(fh, fhNew);
}

}  // extern "C"
