// The drive table of the machine instance: for each letter its host
// folder, file-system name and the settings of the volume. C: is the host's
// root unless configured otherwise. The table is set from OS2_DRIVES when
// the instance first needs it ("D=/host/folder,HPFS;E=/other" - the file
// system is "JFS" when not given; options may follow the file system:
// "E=/other,LAN,remote=\\SERVER\SHARE,label=DATA,serial=1a2b3c4d,noeas")
// and changed by os2SetDrive and os2SetDriveOptions.
//
// Options: "label=" (at most 11 characters), "serial=" (hex), "remote="
// (attach data; the drive is then remote), "notready" / "ready", "eas" /
// "noeas", "zerofill" / "nozerofill". The file-system name sets the last
// two as OS/2 does: JFS, HPFS and FAT keep extended attributes and zero
// fill; LAN zero fills; the others do neither.
#pragma once

#include <limits.h>
#include <os2/types.h>
#include <stddef.h>
#include <stdint.h>

namespace os2 {

constexpr int kDriveCount = 26;   // 1 = A: ... 26 = Z:
constexpr int kBootDrive = 3;     // C:

constexpr size_t kLabelRoom = 12;       // 11 characters
constexpr size_t kAttachDataRoom = 64;  // "\\SERVER\SHARE"

struct DriveInfo {
    char     hostRoot[PATH_MAX];      // without a trailing slash, "" for the host's root
    char     fsName[16];              // "JFS", "HPFS", "FAT", "LAN", "RAMFS", ...
    bool     eas;                     // extended attributes are kept
    bool     zeroFill;                // grown files read zeros
    bool     notReady;                // no medium: space and volume queries fail
    char     label[kLabelRoom];
    uint32_t serial;
    char     attachData[kAttachDataRoom];   // a remote drive's share; "" for a local drive
};

// The drive's settings; false when nothing is attached to it.
bool queryDrive(int drive, DriveInfo *out);
// The host folder of a drive alone (its length in *length); false when
// nothing is attached to it or the folder does not fit into cb.
bool queryDriveRoot(int drive, char *hostRoot, size_t cb, size_t *length);
// Whether a drive keeps extended attributes.
bool driveKeepsEasByNumber(int drive);
// Bit n - 1 set for each attached drive n.
ULONG attachedDriveMap();
// The drive whose folder holds an absolute host path (0 if none), and the
// length of that folder's name in the path.
int driveOfHostPath(const char *hostPath, size_t *rootLength);
// Whether the drive that holds a host path keeps extended attributes.
bool driveOfHostPathKeepsEas(const char *hostPath);
// Attaches a host folder (nullptr detaches); ERROR_INVALID_DRIVE,
// ERROR_PATH_NOT_FOUND for a folder that does not exist.
APIRET setDrive(int drive, const char *hostFolder, const char *fsName);
// Applies options ("label=X,serial=1234,notready") to an attached drive;
// ERROR_INVALID_DRIVE, ERROR_INVALID_PARAMETER for an option it does not know.
APIRET setDriveOptions(int drive, const char *options);
// The drive number of "X:" (either case) at the start of a path, 0 if none.
int driveOfLetter(const char *path);

}  // namespace os2
