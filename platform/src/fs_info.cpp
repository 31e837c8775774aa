// What the system tells about its drives and devices: DosQueryFSAttach,
// DosQueryFSInfo, and DosShutdown, which only writes the buffers out.
#include <os2/errors.h>
#include <os2/filesys.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "current_dirs.h"
#include "drives.h"
#include "paths.h"

using namespace os2;

namespace {

// Host block sizes are converted to sectors of this size, whatever the host device uses, and the
// same value is reported in cbSector.
constexpr ULONG kSectorSize = 512;

// Fills an FSQBUFFER2: the name, the driver's name and the attach data,
// each but the data with its terminator.
APIRET fillAttach(PFSQBUFFER2 out, PULONG pcb, USHORT type, const char *name, const char *fsd, const char *data)
{
    size_t cbName = strlen(name), cbFsd = strlen(fsd), cbData = *data ? strlen(data) + 1 : 0;
    // cbData already counts its terminator and is 0 when there is no attach data, so "C:" with a
    // four-letter driver name and no data needs 3 + 5 + 0 = 8 bytes beyond the offset of szName.
    size_t need = offsetof(FSQBUFFER2, szName) + cbName + 1 + cbFsd + 1 + cbData;
    // When the buffer is too small only the needed length is written back, so the caller can retry
    // with exactly that size.
    if (need > *pcb) {
        *pcb = ULONG(need);
        return ERROR_BUFFER_OVERFLOW;
    }
    out->iType = type;
    out->cbName = USHORT(cbName);
    out->cbFSDName = USHORT(cbFsd);
    out->cbFSAData = USHORT(cbData);
    // The strings lie back to back from szName on, so the place of the driver's name and of the
    // data depends on the lengths before them.
    char *p = reinterpret_cast<char *>(out->szName);
    memcpy(p, name, cbName + 1);
    p += cbName + 1;
    memcpy(p, fsd, cbFsd + 1);
    p += cbFsd + 1;
    memcpy(p, data, cbData);
    *pcb = ULONG(need);
    return NO_ERROR;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosQueryFSAttach(PCSZ pszDeviceName, ULONG ulOrdinal, ULONG ulFSAInfoLevel,
                                        PFSQBUFFER2 pfsqb, PULONG pcbBuffLength)
{
    os2::PlatformCall call;
    if (!pszDeviceName || !pfsqb || !pcbBuffLength)
        return ERROR_INVALID_PARAMETER;
    if (ulFSAInfoLevel != FSAIL_QUERYNAME)
        return ERROR_INVALID_LEVEL;
    if (APIRET rc = checkLowString(pszDeviceName); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(pcbBuffLength, sizeof(ULONG)); rc != NO_ERROR)
        return rc;
    // The length is read through pcbBuffLength here, which is why that pointer is checked first.
    if (APIRET rc = checkLowBuffer(pfsqb, *pcbBuffLength); rc != NO_ERROR)
        return rc;
    // Character devices are tried before drive letters; they report an empty driver name and no
    // attach data.
    if (Device dev = deviceOfName(pszDeviceName, false); dev != Device::None)
        return fillAttach(pfsqb, pcbBuffLength, FSAT_CHARDEV, deviceShortName(dev), "", "");
    int drive = driveOfLetter(pszDeviceName);
    DriveInfo info;
    // The third character must be the terminator: "C:\" gives ERROR_INVALID_DRIVE.
    if (drive == 0 || pszDeviceName[2] || !queryDrive(drive, &info))
        return ERROR_INVALID_DRIVE;
    // Drives count from 1, so drive 3 gives 'A' + 2 = 'C'. The name is rebuilt and comes out in
    // upper case.
    char name[3] = {char('A' + drive - 1), ':', 0};
    // A drive without a medium is still attached.
    return fillAttach(pfsqb, pcbBuffLength, *info.attachData ? FSAT_REMOTEDRV : FSAT_LOCALDRV, name, info.fsName,
                      info.attachData);
}

OS2API APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG ulFsInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    os2::PlatformCall call;
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    if (ulFsInfoLevel != FSIL_ALLOC && ulFsInfoLevel != FSIL_VOLSER)
        return ERROR_INVALID_LEVEL;
    if (APIRET rc = checkLowBuffer(pInfo, cbInfoBuf); rc != NO_ERROR)
        return rc;
    // 0 stands for the current drive. A number too large for int turns negative and fails the
    // range check below.
    int drive = disknum == 0 ? currentDrive() : int(disknum);
    DriveInfo info;
    if (drive < 1 || drive > kDriveCount || !queryDrive(drive, &info))
        return ERROR_INVALID_DRIVE;
    if (info.notReady)
        return ERROR_NOT_READY;
    if (ulFsInfoLevel == FSIL_ALLOC) {
        if (cbInfoBuf < sizeof(FSALLOCATE))
            return ERROR_BUFFER_OVERFLOW;
        struct statvfs64 vfs;
        if (statvfs64(*info.hostRoot ? info.hostRoot : "/", &vfs) != 0)
            return ERROR_NOT_READY;
        // Units of whole sectors; counts beyond 32 bits are cut to the largest.
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        auto clamp = [](unsigned long long v) { return v > 0xFFFFFFFFull ? ULONG(0xFFFFFFFF) : ULONG(v); };
        FSALLOCATE a;
        a.idFileSystem = 0;
        // With 4096-byte host units this is 4096 / 512 = 8 sectors. The block counts below are in
        // f_frsize units, so units, sectors and bytes multiply out to the size.
        a.cSectorUnit = ULONG(unit >= kSectorSize ? unit / kSectorSize : 1);
        a.cUnit = clamp(vfs.f_blocks);
        a.cUnitAvail = clamp(vfs.f_bavail);
        a.cbSector = USHORT(kSectorSize);
        memcpy(pInfo, &a, sizeof(a));
        return NO_ERROR;
    }
    if (cbInfoBuf < sizeof(FSINFO))
        return ERROR_BUFFER_OVERFLOW;
    FSINFO v;
    // Only the label's characters are copied below; its terminator comes from this zeroing.
    memset(&v, 0, sizeof(v));
    // The serial number lies where FAT keeps the volume's creation stamp.
    memcpy(&v.fdateCreation, &info.serial, sizeof(info.serial));
    size_t n = strlen(info.label);
    v.vol.cch = BYTE(n);
    memcpy(v.vol.szVolLabel, info.label, n);
    memcpy(pInfo, &v, sizeof(v));
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosShutdown(ULONG ulReserved)
{
    os2::PlatformCall call;
    // Only 1 is accepted; sync() then flushes the buffers of the whole host, and the process
    // carries on.
    if (ulReserved != 1)
        return ERROR_INVALID_PARAMETER;  // the system is not shut down here
    sync();
    return NO_ERROR;
}

}  // extern "C"
