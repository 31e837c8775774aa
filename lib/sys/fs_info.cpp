// File-system information objects, one per drive letter: what the
// driver of a drive keeps (Unix attributes, zero-filled growth) and the
// pathconf answers. An object is refreshed when its first reference is
// taken after a time without any, so a handle always sees one stable view.
#include <errno.h>
#include <string.h>
#include <sys/fmutex.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>

namespace {

// Callers get a counted pointer into a fixed table with one slot per drive letter, found by native
// path or by device number. The mutex covers the step from no references to one, when the slot is
// filled again; further references and releases are plain atomic counts. Nothing is ever freed, so
// a release only lowers the count. The pathconf calls read their answers from such an object, or
// use fixed values when a path or handle has none.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

__LIBC_FSINFO gaVolumes[26];
_fmutex gmtxVolumes = _FMUTEX_INITIALIZER_EX(_FMC_MUST_COMPLETE, "mtxFSInfoVolumes");
// The result buffer of the mount point queries, used under the mutex.
union {
    FSQBUFFER2 Buf;
    // Makes the buffer larger than the bare structure, since the kernel packs names of varying
    // length behind its fixed fields.
    char ach[384];
} gFsqBuffer;

// Numbers that belong to no drive; the lookup by device answers null for them without an
// assertion.
bool isDeviceOrPipe(unsigned Dev)
{
    return Dev == 0 || Dev == 0x7000 || (Dev >= 0x6300 && Dev <= 0x6308);
}

// Must be called with the mutex held and chDrv in 'A' to 'Z'. Defaults come first, then what the
// driver's name implies, then the override for the drive, so a later step wins over an earlier
// one.
void refreshLocked(__LIBC_FSINFO *pFsInfo, char chDrv)
{
    pFsInfo->fZeroNewBytes = 0;
    pFsInfo->fUnixEAs = 0;
    pFsInfo->fChOwnRestricted = 1;
    pFsInfo->fNoNameTrunc = 1;
    pFsInfo->cFileSizeBits = 64;
    pFsInfo->cchMaxPath = 260;
    pFsInfo->cchMaxName = 256;
    pFsInfo->cchMaxSymlink = 260;
    pFsInfo->cMaxLinks = 1;
    pFsInfo->cchMaxTermCanon = 255;
    pFsInfo->cchMaxTermInput = 255;
    pFsInfo->cbPipeBuf = 512;
    pFsInfo->cbBlock = 512;
    pFsInfo->uXferAlign = 4096;
    pFsInfo->cbXferIncr = 4096;
    pFsInfo->cbXferMax = 0xF000;
    pFsInfo->cbXferMin = 4096;
    // The device number carries the letter in its low byte: drive C gives 0x5643. The lookup by
    // device takes it apart again.
    pFsInfo->Dev = ('V' << 8) | unsigned(chDrv);
    pFsInfo->szName[0] = '\0';
    pFsInfo->szMountpoint[0] = chDrv;
    pFsInfo->szMountpoint[1] = ':';
    pFsInfo->szMountpoint[2] = '\0';

    ULONG cb = sizeof(gFsqBuffer);
    APIRET rc = DosQueryFSAttach(pFsInfo->szMountpoint, 1, FSAIL_QUERYNAME, &gFsqBuffer.Buf, &cb);
    if (rc != NO_ERROR) {
        // A drive letter with nothing behind it: the defaults stay.
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsInfoObjUpdate", "DosQueryFSAttach(%s) rc=%d\n",
                      pFsInfo->szMountpoint, int(rc));
    } else {
        // The driver's name follows the device name and its NUL. For "C:" cbName is 2, so it
        // starts 3 bytes after szName.
        const char *pszFSD = reinterpret_cast<const char *>(gFsqBuffer.Buf.szName) + gFsqBuffer.Buf.cbName + 1;
        // A longer name is cut to fit, which leaves room for the NUL.
        size_t cch = __strnlen(pszFSD, sizeof(pFsInfo->szName) - 1);
        memcpy(pFsInfo->szName, pszFSD, cch);
        pFsInfo->szName[cch] = '\0';
    }
    const char *pszName = pFsInfo->szName;
    // A driver not named here keeps the defaults, with no Unix attributes and no promise of
    // zero-filled growth.
    if (!strcmp(pszName, "HPFS") || !strcmp(pszName, "JFS")) {
        pFsInfo->fZeroNewBytes = 1;
        pFsInfo->fUnixEAs = 1;
    } else if (!strcmp(pszName, "FAT")) {
        pFsInfo->fZeroNewBytes = 1;
        pFsInfo->fUnixEAs = 1;
        // Eight characters, the dot and three more.
        pFsInfo->cchMaxName = 12;
    } else if (!strcmp(pszName, "LAN")) {
        pFsInfo->fZeroNewBytes = 1;
        pFsInfo->cbXferMin = 512;
        pFsInfo->cbXferIncr = 512;
    }
    // A positive entry turns the attributes on and a negative one off, whatever the driver; 0
    // leaves the choice made above. It applies even when the query failed.
    signed char chOverride = g_achUnixEAsOverrides[chDrv - 'A'];
    if (chOverride > 0)
        pFsInfo->fUnixEAs = 1;
    else if (chOverride < 0)
        pFsInfo->fUnixEAs = 0;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsInfoObjUpdate",
                  "fsInfoObjUpdate: dev:%#x mp:%s fsd:%s fZeroNewBytes=%d fUnixEAs=%d\n", pFsInfo->Dev,
                  pFsInfo->szMountpoint, pFsInfo->szName, pFsInfo->fZeroNewBytes, pFsInfo->fUnixEAs);
}

// Takes a reference on the drive's slot, or returns null when the mutex cannot be had. The letter
// must be upper case, as it is used as an index.
__LIBC_FSINFO *byDrive(char chDrv)
{
    __LIBC_FSINFO *pFsInfo = &gaVolumes[chDrv - 'A'];
    if (_fmutex_request(&gmtxVolumes, _FMR_IGNINT) != 0)
        return nullptr;
    // Counting inside the mutex makes a second caller wait until the first has finished the
    // refresh, so it does not see half-filled values.
    int cRefs = __atomic_add_fetch(&pFsInfo->cRefs, 1, __ATOMIC_ACQ_REL);
    // A count below 1 after adding means there were more releases than references. It is set to 1,
    // so that the slot is refreshed and counted afresh.
    if (cRefs <= 0) {
        __LIBC_ASSERTM(kGroup, cRefs > 0, "cRefs > 0\n");
        __atomic_store_n(&pFsInfo->cRefs, 1, __ATOMIC_RELEASE);
        cRefs = 1;
    }
    if (cRefs == 1)
        refreshLocked(pFsInfo, chDrv);
    _fmutex_release(&gmtxVolumes);
    return pFsInfo;
}

// The drive of a native path: its letter, '\0' for a UNC path, or -1.
int driveOf(const char *pszNativePath)
{
    char ch = pszNativePath[0];
    // No letter, so no slot: callers treat 0 and -1 alike and go on without an object.
    if (ch == '/' || ch == '\\')
        return 0;
    if (ch >= 'A' && ch <= 'Z')
        return ch;
    __LIBC_ASSERTM(kGroup, ch >= 'A' && ch <= 'Z', "chDrv >= 'A' && chDrv <= 'Z'\n");
    return -1;
}

}  // namespace

extern "C" {

__LIBC_PFSINFO __libc_back_fsInfoObjByDev(unsigned Dev)
{
    if (isDeviceOrPipe(Dev))
        return nullptr;
    unsigned uMajor = Dev >> 8, chDrv = Dev & 0xFF;
    // 0x5643 splits into 'V' and 'C' and leads to drive C's slot.
    if (uMajor == 'V' && chDrv >= 'A' && chDrv <= 'Z')
        return byDrive(char(chDrv));
    if (uMajor == 'U' && chDrv == 0)
        return nullptr;
    // These two checks fire only for 'V' without a valid letter and for 'U' with a low byte other
    // than 0. Other major numbers get null without a message.
    __LIBC_ASSERTM(kGroup, uMajor != 'V', "Dev=%#x major=%#x (%c) chDrv=%c\n", Dev, uMajor, uMajor, chDrv);
    __LIBC_ASSERTM(kGroup, uMajor != 'U' || chDrv == 0, "Dev=%#x major=%#x (%c)\n", Dev, uMajor, uMajor);
    return nullptr;
}

__LIBC_PFSINFO __libc_back_fsInfoObjByPath(const char *pszNativePath)
{
    int chDrv = driveOf(pszNativePath);
    return chDrv > 0 ? byDrive(char(chDrv)) : nullptr;
}

// Takes over the caller's reference on pCached: it is either returned unchanged for the same drive
// or released. The caller must go on with the result alone and not release pCached itself. A null
// pCached makes this a plain lookup.
__LIBC_PFSINFO __libc_back_fsInfoObjByPathCached(const char *pszNativePath, __LIBC_PFSINFO pCached)
{
    int chDrv = driveOf(pszNativePath);
    if (pCached && chDrv > 0 && pCached == &gaVolumes[chDrv - 'A'])
        return pCached;
    __libc_back_fsInfoObjRelease(pCached);
    return chDrv > 0 ? byDrive(char(chDrv)) : nullptr;
}

// The caller must already hold a reference. That keeps the count from rising from 0 here, which
// would skip the refresh, and is why no mutex is needed.
__LIBC_PFSINFO __libc_back_fsInfoObjAddRef(__LIBC_PFSINFO pFsInfo)
{
    if (pFsInfo) {
        int cRefs = __atomic_add_fetch(&pFsInfo->cRefs, 1, __ATOMIC_ACQ_REL);
        __LIBC_ASSERTM(kGroup, cRefs > 1, "cRefs > 1\n");
    }
    return pFsInfo;
}

void __libc_back_fsInfoObjRelease(__LIBC_PFSINFO pFsInfo)
{
    if (pFsInfo) {
        // At 0 the values stay in the slot until byDrive takes the next first reference and fills
        // it again.
        int cRefs = __atomic_sub_fetch(&pFsInfo->cRefs, 1, __ATOMIC_ACQ_REL);
        __LIBC_ASSERTM(kGroup, cRefs >= 0, "cRefs >= 0\n");
    }
}

int __libc_back_fsInfoSupportUnixEAs(const char *pszNativePath)
{
    if (__libc_gfNoUnix)
        return 0;
    __LIBC_PFSINFO pFsInfo = __libc_back_fsInfoObjByPath(pszNativePath);
    if (!pFsInfo)
        return 0;
    // Read before the release, because without a reference another thread's lookup may refresh the
    // slot.
    int fUnixEAs = pFsInfo->fUnixEAs;
    __libc_back_fsInfoObjRelease(pFsInfo);
    return fUnixEAs;
}

int __libc_back_fsInfoPathConf(__LIBC_PFSINFO pFsInfo, int iName, long *plValue)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pFsInfo=%p iName=%d\n", pFsInfo, iName);
    // With no object the fixed answers apply, and they are not always the drive defaults: a name
    // may have 14 characters instead of 256, and file sizes 32 bits instead of 64.
    const __LIBC_FSINFO *p = pFsInfo;
    long lValue;
    switch (iName) {
    case _PC_LINK_MAX: lValue = p ? p->cMaxLinks : 1; break;
    case _PC_MAX_CANON: lValue = p ? p->cchMaxTermCanon : 255; break;
    case _PC_MAX_INPUT: lValue = p ? p->cchMaxTermInput : 255; break;
    case _PC_NAME_MAX: lValue = p ? p->cchMaxName : 14; break;
    case _PC_PATH_MAX: lValue = p ? p->cchMaxPath : 260; break;
    case _PC_PIPE_BUF: lValue = p ? long(p->cbPipeBuf) : 512; break;
    case _PC_CHOWN_RESTRICTED: lValue = p ? p->fChOwnRestricted : 1; break;
    case _PC_NO_TRUNC: lValue = p ? p->fNoNameTrunc : 1; break;
    case _PC_VDISABLE: lValue = 255; break;
    case _PC_ALLOC_SIZE_MIN: lValue = p ? long(p->cbBlock) : 512; break;
    case _PC_FILESIZEBITS: lValue = p ? p->cFileSizeBits : 32; break;
    case _PC_REC_INCR_XFER_SIZE: lValue = p ? p->cbXferIncr : 512; break;
    case _PC_REC_MAX_XFER_SIZE: lValue = p ? long(p->cbXferMax) : 0x7FFFFE00L; break;
    case _PC_REC_MIN_XFER_SIZE: lValue = p ? long(p->cbXferMin) : 512; break;
    case _PC_REC_XFER_ALIGN: lValue = p ? p->uXferAlign : 4096; break;
    case _PC_SYMLINK_MAX: lValue = p ? p->cchMaxSymlink : 255; break;
    case _PC_CAP_PRESENT:
    case _PC_INF_PRESENT:
    case _PC_MAC_PRESENT: lValue = 0; break;
    default:
        // An unknown name leaves *plValue as the caller had it.
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (%#x)\n", -EINVAL, -EINVAL);
        return -EINVAL;
    }
    *plValue = lValue;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 *plValue=%ld\n", lValue);
    return 0;
}

int __libc_Back_fsPathConf(const char *pszPath, int iName, long *plValue)
{
    *plValue = 0;
    if (!pszPath || !*pszPath)
        return -ENOENT;
    char szNative[260];
    // The last link is followed, so the answer is for the drive the target lies on.
    if (int rc = __libc_back_fsResolve(pszPath, FSRES_FOLLOW_LAST, szNative, nullptr); rc != 0)
        return rc;
    // May be null, for a UNC path for instance; both calls below accept that.
    __LIBC_PFSINFO pFsInfo = __libc_back_fsInfoObjByPath(szNative);
    int rc = __libc_back_fsInfoPathConf(pFsInfo, iName, plValue);
    __libc_back_fsInfoObjRelease(pFsInfo);
    return rc;
}

int __libc_Back_ioPathConf(int fh, int iName, long *plValue)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fh, &pFH); rc != 0)
        return rc;
    // Uses the handle's own reference between use and unuse, so none is taken or released here.
    int rc = __libc_back_fsInfoPathConf(pFH->pFsInfo, iName, plValue);
    __libc_FHUnuse(pFH);
    return rc;
}

}  // extern "C"
