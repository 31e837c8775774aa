// The status of drives: driver, attach data, sizes and serial of one
// drive (hard-error pop-ups off while asking), by path, by descriptor or
// for every attached drive from C: to Z:.
#include <errno.h>
#include <os2.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>

namespace {

// Describes drives through one worker, fsStatInternal, to which the three entry points pass a
// drive string such as "C:". A failed attach query is the worker's only error; when sizes or
// serial can't be had, their fields become -1 and the call still succeeds. Without a record to
// fill, the worker merely tells whether the drive is attached, which __libc_Back_fsStats uses to
// count drives.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr int kMountFlags = 0x400000;
constexpr int kLocalType = 4096;

void strictCheck(const char *pszFormat, const char *pszDrive, int i)
{
    __libc_LogAssert(nullptr, kGroup, "fsStatInternal", __FILE__, __LINE__, "0", pszFormat, pszDrive, i);
}

// cchMax leaves out the terminator, so the target needs cchMax + 1 bytes; the source needs no
// terminator. A name of 20 characters with a cchMax of 15 is cut to 15, with the zero at index 15.
void copyCut(char *pszDst, const char *pchSrc, size_t cchSrc, size_t cchMax)
{
    size_t cch = cchSrc < cchMax ? cchSrc : cchMax;
    memcpy(pszDst, pchSrc, cch);
    pszDst[cch] = '\0';
}

// 0, or -ENOENT when nothing is attached at the drive "X:".
int fsStatInternal(const char *pszDrive, struct statfs *pStatFs)
{
    unsigned long fSaved = 0;
    // Covers the two DosQueryFSInfo calls as well, so each return below has to restore fSaved
    // first.
    __libc_OS2ErrorPush(&fSaved, 0);
    // The array makes room for the strings that follow the fixed part of the buffer.
    union {
        FSQBUFFER2 Buf;
        char ach[791];
    } u;
    ULONG cb = sizeof(u);
    APIRET rc = DosQueryFSAttach(pszDrive, 0, FSAIL_QUERYNAME, &u.Buf, &cb);
    if (rc != NO_ERROR || !pStatFs) {
        __libc_OS2ErrorPop(fSaved);
        return rc == NO_ERROR ? 0 : -ENOENT;
    }
    memset(pStatFs, 0, sizeof(*pStatFs));
    const char *pszName = reinterpret_cast<const char *>(u.Buf.szName);
    // The strings lie back to back and their lengths leave out the terminators, hence each + 1.
    // With "C:" (2) and "HPFS" (4), the driver name starts at offset 3 of szName and the attach
    // data at 3 + 4 + 1 = 8.
    const char *pszFSD = pszName + u.Buf.cbName + 1;
    const char *pchData = pszFSD + u.Buf.cbFSDName + 1;
    copyCut(pStatFs->f_fstypename, pszFSD, u.Buf.cbFSDName, sizeof(pStatFs->f_fstypename) - 1);
    // Without attach data the volume label is to name the source, but it is known only after the
    // serial query further down.
    bool fVolumeName = u.Buf.cbFSAData == 0 || !*pchData;
    if (!fVolumeName) {
        size_t cchData = 0;
        // Ends at a zero or at the data's length, as attach data need not be a terminated string.
        while (cchData < u.Buf.cbFSAData && pchData[cchData])
            cchData++;
        copyCut(pStatFs->f_mntfromname, pchData, cchData, sizeof(pStatFs->f_mntfromname) - 1);
        char *psz = pStatFs->f_mntfromname;
        // Only a name with exactly two leading backslashes is turned: \\server\share becomes
        // //server/share.
        if (psz[0] == '\\' && psz[1] == '\\' && psz[2] != '\\')
            for (; *psz; psz++)
                if (*psz == '\\')
                    *psz = '/';
    } else {
        // A name such as "vol_C", which stays if the label can't be read. Its terminator comes
        // from the memset above.
        memcpy(pStatFs->f_mntfromname, "vol_", 4);
        pStatFs->f_mntfromname[4] = pszDrive[0];
    }
    size_t cchDrive = strlen(pszDrive);
    // The limit keeps one more byte free for the slash that turns "C:" into "C:/".
    copyCut(pStatFs->f_mntonname, pszDrive, cchDrive, sizeof(pStatFs->f_mntonname) - 2);
    if (cchDrive == 2 && pszDrive[1] == ':')
        pStatFs->f_mntonname[2] = '/';
    pStatFs->f_flags = kMountFlags;
    switch (u.Buf.iType) {
    case FSAT_LOCALDRV:
        pStatFs->f_type = kLocalType;
        break;
    case FSAT_REMOTEDRV:
        pStatFs->f_type = 0;
        break;
    default:
        strictCheck("Unexpected FS type %d for drive %s\n", pszDrive, u.Buf.iType);
        pStatFs->f_type = 0;
    }

    // Drive numbers count from 1 for A. Clearing bit 0x20 folds lower case: 'c' (0x63) becomes 'C'
    // (0x43), which gives 3.
    ULONG ulDisk = ULONG((pszDrive[0] & ~0x20) - 'A' + 1);
    FSALLOCATE Alloc;
    if ((rc = DosQueryFSInfo(ulDisk, FSIL_ALLOC, &Alloc, sizeof(Alloc))) == NO_ERROR) {
        // The block is the allocation unit, so the unit counts fit without conversion: 8 sectors
        // of 512 bytes make 4096.
        pStatFs->f_bsize = pStatFs->f_iosize = int(Alloc.cSectorUnit * Alloc.cbSector);
        pStatFs->f_blocks = int(Alloc.cUnit);
        pStatFs->f_bfree = pStatFs->f_bavail = int(Alloc.cUnitAvail);
    } else {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsStatInternal", "DosQueryFSInfo(%s, ALLOC,) -> %d\n",
                      pszDrive, int(rc));
        pStatFs->f_bsize = pStatFs->f_iosize = pStatFs->f_blocks = pStatFs->f_bfree = pStatFs->f_bavail = -1;
    }
    FSINFO Info;
    if ((rc = DosQueryFSInfo(ulDisk, FSIL_VOLSER, &Info, sizeof(Info))) == NO_ERROR) {
        // At this level the serial number lies where the creation date and time would be. Each
        // half is sign-extended: 0x9ABC becomes -25924.
        pStatFs->f_fsid.val[0] = short(*reinterpret_cast<const USHORT *>(&Info.fdateCreation));
        pStatFs->f_fsid.val[1] = short(*reinterpret_cast<const USHORT *>(&Info.ftimeCreation));
        if (fVolumeName)
            copyCut(pStatFs->f_mntfromname, Info.vol.szVolLabel, Info.vol.cch, sizeof(Info.vol.szVolLabel) - 1);
    } else {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsStatInternal", "DosQueryFSInfo(%s, VOL,) -> %d\n",
                      pszDrive, int(rc));
        pStatFs->f_fsid.val[0] = pStatFs->f_fsid.val[1] = -1;
    }
    pStatFs->f_owner = 0;
    pStatFs->f_files = pStatFs->f_ffree = -1;
    pStatFs->f_syncwrites = pStatFs->f_asyncwrites = pStatFs->f_syncreads = pStatFs->f_asyncreads = -1;
    __libc_OS2ErrorPop(fSaved);
    return 0;
}

}  // namespace

extern "C" {

int __libc_Back_fsStat(const char *pszPath, struct statfs *pStatFs)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%p:{%s} pStatFs=%p\n", pszPath, pszPath,
                                   pStatFs);
    int rc = -EFAULT;
    if (pStatFs) {
        char szNative[260];
        rc = __libc_back_fsResolve(pszPath, FSRES_FILE_OK | FSRES_DIR_OK | FSRES_FOLLOW_LAST, szNative, nullptr);
        if (rc == 0) {
            // Cuts the resolved path down to its drive, "C:\dir\file" to "C:".
            szNative[2] = '\0';
            rc = fsStatInternal(szNative, pStatFs);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int __libc_Back_fsStatFH(int fh, struct statfs *pStatFs)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d pStatFs=%p\n", fh, pStatFs);
    int rc = -EFAULT;
    if (pStatFs) {
        char szDrive[260];
        __LIBC_PFH pFH;
        // The mount point kept with the handle saves finding the path. Without it the path is
        // asked for and cut to its drive.
        if (__libc_FHEx(fh, &pFH) == 0 && pFH->pFsInfo) {
            memcpy(szDrive, pFH->pFsInfo->szMountpoint, sizeof(pFH->pFsInfo->szMountpoint));
            szDrive[sizeof(pFH->pFsInfo->szMountpoint)] = '\0';
            rc = 0;
        } else {
            rc = __libc_Back_ioFHToPath(fh, szDrive, sizeof(szDrive));
            szDrive[2] = '\0';
        }
        if (rc == 0)
            rc = fsStatInternal(szDrive, pStatFs);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

// Drives that aren't attached take no entry: with only C: and E: present, entries 0 and 1 are
// filled and 2 is returned. With a null paStatFs all attached drives are counted and cStatFs has
// no effect.
int __libc_Back_fsStats(struct statfs *paStatFs, unsigned cStatFs, unsigned fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "paStatFs=%p cStatFs=%u fFlags=%#x\n", paStatFs,
                                   cStatFs, fFlags);
    int c = 0;
    char szDrive[3] = "C:";
    for (char chDrv = 'C'; chDrv <= 'Z'; chDrv++) {
        if (paStatFs && unsigned(c) >= cStatFs)
            break;
        szDrive[0] = chDrv;
        if (fsStatInternal(szDrive, paStatFs ? &paStatFs[c] : nullptr) == 0)
            c++;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", c);
    return c;
}

}  // extern "C"
