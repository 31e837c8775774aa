// open's back end: resolves the path, refuses or redirects what is not a
// regular file or device, opens the file (new files with their Unix
// attributes from the start) and enters the handle in the table with its
// device and inode numbers.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fhdir.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/unixattribs.h>

#include "sys/back_io_internal.h"
#include "sys/fs_last_attribs.h"

namespace {

// Builds the system's open mode and action from the O_ flags, resolves the name to a native path
// and looks at what is there already. Directories branch off to __libc_Back_dirOpenNative; links,
// sockets and the like are refused before the system open. What remains is opened, with a list of
// Unix attributes if a file may be created or replaced, and then its type, inode and device are
// found and stored in a new table entry. Once the system handle exists, each failure path has to
// close it.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
// Limits the opens that fail for lack of handles to four, with up to three attempts to raise the
// handle limit between them.
constexpr int kOpenAttempts = 4;
constexpr off_t k31Bits = 0x7FFFFFFF;
constexpr unsigned kCloExec = FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT;

// ERROR_OPEN_FAILED does not say whether the file existed or was missing, so the errno is chosen
// together with the flags that can cause it.
struct Action {
    ULONG fsOpenFlags;
    int iErrOpenFailed;     // the error of ERROR_OPEN_FAILED
};

// O_EXCL is tested before O_TRUNC: with O_CREAT, O_EXCL and O_TRUNC together, an existing file
// fails with -EEXIST and is not replaced.
Action actionOf(unsigned fLibc)
{
    if (fLibc & O_CREAT) {
        if (fLibc & O_EXCL)
            return {OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, -EEXIST};
        if (fLibc & O_TRUNC)
            return {OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, -ENOENT};
        return {OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, -ENOENT};
    }
    if (fLibc & O_TRUNC)
        return {OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, -ENOENT};
    return {OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, -ENOENT};
}

// What an existing entry of the path allows: 1 to go on and open it as a
// file, 0 with *piRet set to the result otherwise.
bool mayOpenAsFile(const struct stat &st, const char *pszNative, int *piRet)
{
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return true;
    case S_IFCHR:
    case S_IFBLK:
        // Device entries pass only without a device number of their own; one with a number set
        // gives -EOPNOTSUPP.
        if (st.st_rdev == 0)
            return true;
        *piRet = -EOPNOTSUPP;
        return false;
    case S_IFLNK:
        *piRet = -EMLINK;
        return false;
    case S_IFSOCK:
    case S_IFIFO:
        *piRet = -EOPNOTSUPP;
        return false;
    case S_IFDIR:
        // Opened as a directory descriptor before this is asked.
        *piRet = -EISDIR;
        return false;
    case S_IFWHT:
        // A whiteout marks a name as removed.
        *piRet = -ENOENT;
        return false;
    default:
        __libc_Back_panic(0, nullptr, "Invalid file type returned in st_mode=%x for '%s'\n", unsigned(st.st_mode),
                          pszNative);
        *piRet = -EINVAL;
        return false;
    }
}

// Without the large-file calls the initial size is cut to 32 bits, so the caller must refuse
// larger ones first, as __libc_Back_ioFileOpen does.
APIRET openNative(const char *pszNative, HFILE *ph, ULONG *pulAction, off_t cbInitial, ULONG fAttr, ULONG fsOpenFlags,
                  ULONG fsOpenMode, EAOP2 *pEaOp)
{
    if (__libc_gfHaveLFS)
        return SafeDosOpenL(pszNative, ph, pulAction, cbInitial, fAttr, fsOpenFlags, fsOpenMode, pEaOp);
    return SafeDosOpen(pszNative, ph, pulAction, ULONG(cbInitial), fAttr, fsOpenFlags, fsOpenMode, pEaOp);
}

}  // namespace

extern "C" int __libc_Back_ioFileOpen(const char *pszFile, unsigned fLibc, unsigned fShare, off_t cbInitial,
                                      mode_t Mode, __LIBC_PFH *ppFH)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__,
                                   "pszFile=%p:{%s} fLibc=%#x fShare=%#x cbInitial=%lld Mode=%#o ppFH=%p\n", pszFile,
                                   pszFile, fLibc, fShare, cbInitial, unsigned(Mode), ppFH);
    auto leave = [uTS](int rc) {
        __libc_LogLeave(uTS, nullptr, kGroup, "__libc_Back_ioFileOpen", "ret %d\n", rc);
        return rc;
    };
    // The three valid access modes are 0, 1 and 2; both bits set name none of them.
    if ((fLibc & O_ACCMODE) == O_ACCMODE)
        return leave(-EINVAL);

    // With no sharing bits in fShare, other opens of the file are not restricted.
    ULONG fsOpenMode = (fLibc & O_ACCMODE) | ((fShare & 0x70) ? (fShare & 0x70) : OPEN_SHARE_DENYNONE);
    if (fLibc & O_NOINHERIT)
        fsOpenMode |= OPEN_FLAGS_NOINHERIT;
    if (fLibc & O_SYNC)
        fsOpenMode |= OPEN_FLAGS_WRITE_THROUGH;
    if (fLibc & O_DIRECT)
        fsOpenMode |= OPEN_FLAGS_NO_CACHE;
    if (!(fLibc & O_SIZE))
        cbInitial = 0;
    // fLibc later becomes the flag word of the table entry, so an O_EXCL that has no effect
    // without O_CREAT is dropped here.
    if (!(fLibc & O_CREAT))
        fLibc &= ~unsigned(O_EXCL);
    Action action = actionOf(fLibc);
    bool fCreating = (fLibc & (O_CREAT | O_TRUNC)) != 0;

    char szNative[260];
    int fInUnixTree = 0;
    // The last component may be missing because O_CREAT can be about to make it; for other opens
    // the system reports the missing file.
    unsigned fResolve = FSRES_FILE_OK | FSRES_DIR_OK | FSRES_LAST_MAY_MISS
                        | (fLibc & O_NOFOLLOW ? FSRES_NOFOLLOW_LAST : FSRES_FOLLOW_LAST);
    corvx0::sys::LastAttribs Last;
    if (int rc = __libc_back_fsResolveLast(pszFile, fResolve, szNative, &fInUnixTree, &Last); rc != 0)
        return leave(rc);

    __LIBC_FSUNIXATTRIBSCREATEFEA2LIST FEas;
    EAOP2 EaOp = {nullptr, nullptr, 0};
    EAOP2 *pEaOp = nullptr;
    dev_t DevCreate = 0;
    if (!__libc_gfNoUnix) {
        struct stat st;
        // A failed stat is no error here: the name may be new, and the open below decides.
        if (__libc_back_fsNativeFileStatLast(szNative, &st, &Last) == 0) {
            // Truncating replaces the file's attributes, so a caller that gave no mode gets the
            // existing one. With Mode 0, a file of mode 0644 and umask 022, the work goes on with
            // 0644; a plain 0 would mark the file read-only below.
            if (!(Mode & 0xFFF) && (fLibc & (O_TRUNC | O_CREAT)) == O_TRUNC)
                Mode = st.st_mode;
            if (S_ISDIR(st.st_mode)) {
                int fh = __libc_Back_dirOpenNative(szNative, fInUnixTree, fLibc, &st);
                if (fh >= 0 && ppFH)
                    *ppFH = __libc_FH(fh);
                return leave(fh);
            }
            int iRet;
            if (!mayOpenAsFile(st, szNative, &iRet))
                return leave(iRet);
        }
    }
    // Mode 0666 under umask 022 becomes 0644, plus the regular file type.
    Mode = (Mode & ~__libc_gfsUMask & 0777) | S_IFREG;
    if (!__libc_gfNoUnix && fCreating && __libc_back_fsInfoSupportUnixEAs(szNative)) {
        // The attributes are filled in on a copy of the shared template. EaOp points into this
        // local copy, which must therefore outlive the open calls.
        memcpy(&FEas, &__libc_gFsUnixAttribsCreateFEA2List, sizeof(FEas));
        DevCreate = __libc_back_fsUnixAttribsInit(&FEas, szNative, Mode);
        EaOp.fpFEA2List = reinterpret_cast<PFEA2LIST>(&FEas);
        pEaOp = &EaOp;
    }
    ULONG fAttr = Mode & S_IWUSR ? FILE_NORMAL : FILE_READONLY;

    if (cbInitial > k31Bits && !__libc_gfHaveLFS)
        return leave(-EOVERFLOW);
    HFILE hFile = 0;
    ULONG ulAction = 0;
    APIRET rc;
    for (int cTooMany = 0;;) {
        rc = openNative(szNative, &hFile, &ulAction, cbInitial, fAttr, action.fsOpenFlags, fsOpenMode, pEaOp);
        // Clearing pEaOp lets this retry happen only once, and also tells the inode step below
        // that no attributes were written.
        if (rc == ERROR_EAS_NOT_SUPPORTED && pEaOp) {
            pEaOp = nullptr;
            continue;
        }
        if (rc == ERROR_TOO_MANY_OPEN_FILES && ++cTooMany < kOpenAttempts && __libc_FHMoreHandles() == 0)
            continue;
        break;
    }
    if (rc != NO_ERROR)
        return leave(rc == ERROR_OPEN_FAILED ? action.iErrOpenFailed : -__libc_native2errno(rc));

    ULONG fulType = 0, fulAttr = 0;
    if (APIRET rcType = SafeDosQueryHType(hFile, &fulType, &fulAttr); rcType != NO_ERROR) {
        DosClose(hFile);
        return leave(-__libc_native2errno(rcType));
    }
    unsigned fKind, Dev;
    __libc_back_ioKindOfType(fulType, fulAttr, &fKind, &Dev);
    ino_t Inode = 0;
    // The inode in FEas belongs to the file only if the open really wrote the attributes, so the
    // file must have been created or truncated. An existing file that was merely opened is looked
    // up by path instead.
    if (fKind == F_FILE && pEaOp && (ulAction == FILE_CREATED || ulAction == FILE_TRUNCATED)) {
        Inode = FEas.uINO;
        Dev = DevCreate;
    } else {
        // Devices and pipes take the inode from the path but keep the Dev that
        // __libc_back_ioKindOfType gave.
        dev_t DevPath = __libc_back_fsPathCalcInodeAndDev(szNative, &Inode);
        if (fKind == F_FILE)
            Dev = DevPath;
    }

    unsigned fFlags = fLibc | fKind;
    // Matches what F_SETFD does, so that F_GETFD reports close-on-exec for a handle opened with
    // O_NOINHERIT.
    if (fFlags & O_NOINHERIT)
        fFlags |= kCloExec;
    __LIBC_PFH pFH;
    if (int rcAlloc = __libc_FHAllocate(int(hFile), fFlags, sizeof(__libc_FileHandle), nullptr, &pFH, nullptr);
        rcAlloc != 0) {
        DosClose(hFile);
        // The table may fail with either a positive OS/2 code or a negated errno, and only the
        // first needs mapping.
        return leave(rcAlloc > 0 ? -__libc_native2errno(unsigned(rcAlloc)) : rcAlloc);
    }
    pFH->Inode = Inode;
    pFH->Dev = Dev;
    pFH->pFsInfo = __libc_back_fsInfoObjByDev(Dev);
    // szNative lives on the stack, so the entry gets its own copy, the one __libc_Back_ioFHToPath
    // reads.
    pFH->pszNativePath = _hstrdup(szNative);
    if (ppFH)
        *ppFH = pFH;
    __libc_LogMsg(uTS, nullptr, kGroup, __func__,
                  "pFH=%p hFile=%#lx fLibc=%#x fulType=%#lx ulAction=%lu Dev=%#x Inode=%#llx\n", pFH, hFile, fFlags,
                  fulType, ulAction, Dev, Inode);
    return leave(int(hFile));
}
