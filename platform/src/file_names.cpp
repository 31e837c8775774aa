// Deleting and moving: DosDelete, DosForceDelete, DosMove, DosCreateDir and
// DosDeleteDir. OS/2 deletes and renames no file that is open, though the
// host could, and keeps a directory that is some process's current
// directory; extended attributes go with the file.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <os2/process.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "current_dirs.h"
#include "drives.h"
#include "file_info.h"
#include "file_store.h"
#include "hostutil.h"
#include "paths.h"
#include "share_modes.h"

using namespace os2;

namespace {

// Checks the pointer and the string before the resolver reads them. A caller that has no use for
// the drive or the root length passes null, and a local takes the value, as the resolver is given
// a place for both.
APIRET resolveArg(PCSZ path, char *host, size_t cb, int *drive = nullptr, size_t *rootLen = nullptr)
{
    if (!path)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(path); rc != NO_ERROR)
        return rc;
    int d;
    size_t r;
    return resolveHostPathOnDrive(path, host, cb, drive ? drive : &d, rootLen ? rootLen : &r);
}

// The recovery folder DELDIR names for a drive ("C:\DELETE,512;D:\DEL,64"),
// as a host path; false when it names none.
bool recoveryFolder(int drive, char *out, size_t cb)
{
    PCSZ value = nullptr;
    if (DosScanEnv("DELDIR", &value) != NO_ERROR || !value)
        return false;
    for (const char *p = value; *p;) {
        const char *end = strchr(p, ';');
        size_t n = end ? size_t(end - p) : strlen(p);
        char entry[CCHMAXPATH];
        // An entry too long for the buffer is skipped whole: a shortened path could name another
        // folder.
        if (n < sizeof(entry)) {
            memcpy(entry, p, n);
            entry[n] = 0;
            if (char *comma = strchr(entry, ','))
                *comma = 0;
            if (driveOfLetter(entry) == drive && resolveHostPath(entry, out, cb) == NO_ERROR && hostIsDirectory(out))
                return true;
        }
        p += n;
        if (*p == ';')
            ++p;
    }
    return false;
}

// Moves a deleted file into the recovery folder under a name not yet taken.
bool recover(const char *host, const char *folder)
{
    const char *base = strrchr(host, '/');
    base = base ? base + 1 : host;
    char target[PATH_MAX];
    for (int i = 0; i < 1000; ++i) {
        int n = i ? snprintf(target, sizeof(target), "%s/%s.%03d", folder, base, i)
                  : snprintf(target, sizeof(target), "%s/%s", folder, base);
        // A target cut short by snprintf would be a different name, and a longer suffix cannot
        // help, so the search ends.
        if (n >= int(sizeof(target)))
            return false;
        struct stat st;
        // Only ENOENT shows that the name is free; after any other lstat failure the next suffix
        // is tried. The test matters because rename would silently replace an existing file.
        if (lstat(target, &st) != 0 && errno == ENOENT)
            return rename(host, target) == 0;
    }
    return false;
}

// The refusals come before anything is changed. After them the file is either moved to the
// recovery folder or unlinked, never both: when the move fails the call is refused and the file
// stays.
APIRET deleteFile(PCSZ pszFile, bool mayRecover)
{
    char host[PATH_MAX];
    int drive;
    if (APIRET rc = resolveArg(pszFile, host, sizeof(host), &drive); rc != NO_ERROR)
        return rc;
    struct stat st;
    if (lstat(host, &st) != 0)
        return apiretFromErrno(errno);
    // The host's unlink looks at the directory's permissions, not the file's, so a read-only file
    // has to be refused here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
        return ERROR_ACCESS_DENIED;
    if (fileIsOpen(host))
        return ERROR_SHARING_VIOLATION;
    char folder[PATH_MAX];
    if (mayRecover && recoveryFolder(drive, folder, sizeof(folder)))
        return recover(host, folder) ? NO_ERROR : ERROR_ACCESS_DENIED;  // the list goes with it
    // The note is taken while the path still names the file, and is acted on only after unlink has
    // succeeded, so a failed delete leaves the attributes alone.
    OverflowNote note;
    noteOverflow(FileRef{-1, host}, &note);
    if (unlink(host) != 0)
        return apiretFromErrno(errno);
    forgetOverflow(note);
    return NO_ERROR;
}

// EINVAL is what rename gives for a directory moved below itself. EXDEV can still come up after
// the drive letters matched, if the drive's tree spans host file systems.
APIRET moveErrno(int err)
{
    switch (err) {
    case EXDEV:     return ERROR_NOT_SAME_DEVICE;
    case EINVAL:    return ERROR_CIRCULARITY_REQUESTED;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:    return ERROR_ACCESS_DENIED;
    default:        return apiretFromErrno(err);
    }
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosForceDelete(PCSZ pszFile)
{
    os2::PlatformCall call;
    return deleteFile(pszFile, false);
}

OS2API APIRET APIENTRY DosDelete(PCSZ pszFile)
{
    os2::PlatformCall call;
    return deleteFile(pszFile, true);
}

OS2API APIRET APIENTRY DosMove(PCSZ pszOld, PCSZ pszNew)
{
    os2::PlatformCall call;
    char from[PATH_MAX], to[PATH_MAX];
    int fromDrive, toDrive;
    if (APIRET rc = resolveArg(pszOld, from, sizeof(from), &fromDrive); rc != NO_ERROR)
        return rc;
    if (!pszNew)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszNew); rc != NO_ERROR)
        return rc;
    bool exists;
    size_t rootLen;
    if (APIRET rc = resolveHostPathForCreateOnDrive(pszNew, to, sizeof(to), &exists, &toDrive, &rootLen);
        rc != NO_ERROR)
        return rc;
    if (fromDrive != toDrive)
        return ERROR_NOT_SAME_DEVICE;
    struct stat sf, stTo;
    if (lstat(from, &sf) != 0)
        return apiretFromErrno(errno);
    // An existing target is accepted only if device and inode match the source. The resolved path
    // may carry the spelling on disk, so its last part is replaced by the caller's: for
    // "C:\DIR\ReadMe" the loop backs up to "ReadMe", and strcpy puts it after the last slash of
    // the host path.
    if (exists) {
        // Only the file itself, in another case: the caller's spelling.
        if (lstat(to, &stTo) != 0 || stTo.st_ino != sf.st_ino || stTo.st_dev != sf.st_dev)
            return ERROR_ACCESS_DENIED;
        const char *slash = strrchr(to, '/');
        const char *name = pszNew + strlen(pszNew);
        while (name > pszNew && name[-1] != '\\' && name[-1] != '/' && name[-1] != ':')
            --name;
        size_t dirLen = slash ? size_t(slash - to) + 1 : 0;
        if (dirLen + strlen(name) + 1 > sizeof(to))
            return ERROR_FILENAME_EXCED_RANGE;
        strcpy(to + dirLen, name);
        // With the same spelling there is nothing to rename, and the call succeeds before the
        // tests for open files and current directories.
        if (strcmp(from, to) == 0)
            return NO_ERROR;
    }
    if (S_ISDIR(sf.st_mode)) {
        if (isSomeonesCurrentDir(from, true))
            return ERROR_DIRECTORY_IN_CDS;
    } else if (fileIsOpen(from)) {
        return ERROR_SHARING_VIOLATION;
    }
    // renameat2 without replacing: a target that appeared meanwhile stays.
    if (!exists ? renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0 : rename(from, to) != 0)
        return moveErrno(errno);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2)
{
    os2::PlatformCall call;
    if (!pszDirName)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszDirName); rc != NO_ERROR)
        return rc;
    if (peaop2)
        if (APIRET rc = checkLowBuffer(peaop2, sizeof(EAOP2)); rc != NO_ERROR)
            return rc;
    char host[PATH_MAX];
    bool exists;
    int drive;
    size_t rootLen;
    // A missing part of the path is reported as a path error, since a directory call has no file
    // to miss.
    if (APIRET rc = resolveHostPathForCreateOnDrive(pszDirName, host, sizeof(host), &exists, &drive, &rootLen);
        rc != NO_ERROR)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    if (exists)
        return ERROR_ACCESS_DENIED;
    const FEA2LIST *eas = peaop2 ? peaop2->fpFEA2List : nullptr;
    // The whole list is checked before mkdir, so a malformed one is refused without a directory
    // having been made.
    if (eas) {
        if (APIRET rc = checkLowBuffer(eas, sizeof(ULONG)); rc != NO_ERROR)
            return rc;
        DriveInfo info;
        if (!queryDrive(drive, &info) || !info.eas)
            return ERROR_EAS_NOT_SUPPORTED;
        if (APIRET rc = checkEaChanges(eas, &peaop2->oError); rc != NO_ERROR)
            return rc;
    }
    // EEXIST is possible although exists was false: another process may have made the name since
    // the path was resolved.
    if (mkdir(host, 0777) != 0)
        return errno == EEXIST ? ERROR_ACCESS_DENIED : errno == ENOENT ? ERROR_PATH_NOT_FOUND : apiretFromErrno(errno);
    // Attributes that cannot be stored undo the creation. The list is dropped first, while the
    // path still names the directory, and the caller gets the error of applyEaChanges, not that of
    // the clean-up.
    if (eas) {
        APIRET rc = applyEaChanges(FileRef{-1, host}, eas, &peaop2->oError);
        if (rc != NO_ERROR) {
            dropEaList(FileRef{-1, host}, false);
            rmdir(host);
            return rc;
        }
    }
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosDeleteDir(PCSZ pszDir)
{
    os2::PlatformCall call;
    char host[PATH_MAX];
    APIRET rc = resolveArg(pszDir, host, sizeof(host));
    if (rc != NO_ERROR)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    struct stat st;
    if (lstat(host, &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    if (isSomeonesCurrentDir(host, false))
        return ERROR_CURRENT_DIRECTORY;
    // As in deleteFile, the note must precede the removal and is used only if that succeeds.
    OverflowNote note;
    noteOverflow(FileRef{-1, host}, &note);
    // The host's rmdir itself refuses a directory with entries, so no search for contents is
    // needed; that refusal becomes ERROR_ACCESS_DENIED.
    if (rmdir(host) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? ERROR_ACCESS_DENIED
               : errno == EBUSY                      ? ERROR_CURRENT_DIRECTORY
                                                     : apiretFromErrno(errno);
    forgetOverflow(note);
    return NO_ERROR;
}

}  // extern "C"
