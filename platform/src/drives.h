// The drive table of the machine instance: for each letter its host
// folder and file-system name. C: is the host's root unless configured
// otherwise. The table is set from OS2_DRIVES when the instance first needs
// it ("D=/host/folder,HPFS;E=/other" - the file system is "JFS" when not
// given) and changed by os2SetDrive.
//
// The current drive is the drive whose folder holds the host's current
// directory (the deepest one); the current directory of that drive is the
// host's. Every other drive's current directory is its root. Children
// inherit both through the host's current directory.
#pragma once

#include <limits.h>
#include <os2/types.h>
#include <stddef.h>

namespace os2 {

constexpr int kDriveCount = 26;   // 1 = A: ... 26 = Z:
constexpr int kBootDrive = 3;     // C:

struct DriveInfo {
    char hostRoot[PATH_MAX];      // without a trailing slash, "" for the host's root
    char fsName[16];              // "JFS", "HPFS", "FAT", "LAN", "RAMFS", ...
    bool eas;                     // extended attributes are kept
    bool zeroFill;                // grown files read zeros
};

// The drive's settings; false when nothing is attached to it.
bool queryDrive(int drive, DriveInfo *out);
// Bit n - 1 set for each attached drive n.
ULONG attachedDriveMap();
// The drive whose folder holds an absolute host path (0 if none), and the
// length of that folder's name in the path.
int driveOfHostPath(const char *hostPath, size_t *rootLength);
// The current drive (0 when the host's current directory lies on none).
int currentDrive();
// Attaches a host folder (nullptr detaches); ERROR_INVALID_DRIVE,
// ERROR_PATH_NOT_FOUND for a folder that does not exist.
APIRET setDrive(int drive, const char *hostFolder, const char *fsName);

}  // namespace os2
