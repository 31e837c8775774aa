// OS/2 path names and host path names, through the drive table.
#pragma once

#include <os2/types.h>
#include <stddef.h>

namespace os2 {

// Turns an OS/2 path ("C:\dir\file.exe", "D:file", "dir/file", "\dir\file")
// into the host path of an existing object, matching each component
// without regard to case when no component of that exact name exists (of
// several such entries the one first in byte order wins). ".." stops at the
// drive's root. Returns ERROR_FILE_NOT_FOUND when only the last component is
// missing, ERROR_PATH_NOT_FOUND when a directory on the way is,
// ERROR_FILENAME_EXCED_RANGE when a name or the result is too long, and
// ERROR_INVALID_DRIVE for a drive without a host folder.
APIRET resolveHostPath(const char *os2Path, char *out, size_t cbOut);

// The same for an object that may be created: the directories on the way
// must exist; the last component takes the spelling of an existing entry,
// else the caller's. *exists tells which. Names with characters OS/2 does
// not allow give ERROR_INVALID_NAME.
APIRET resolveHostPathForCreate(const char *os2Path, char *out, size_t cbOut, bool *exists);

// The host path an OS/2 path names if every component has the spelling
// of the disk, without looking (false for one with "." or ".."): a caller
// that tries it first falls back to resolveHostPath when it is not found.
bool exactHostPath(const char *os2Path, char *out, size_t cbOut);
// The same with the drive and the length of its host folder.
bool exactHostPathOnDrive(const char *os2Path, char *out, size_t cbOut, int *drive, size_t *rootLength);

// The same, telling also the drive the path lies on and the length of that
// drive's folder at the start of the host path.
APIRET resolveHostPathOnDrive(const char *os2Path, char *out, size_t cbOut, int *drive, size_t *rootLength);
APIRET resolveHostPathForCreateOnDrive(const char *os2Path, char *out, size_t cbOut, bool *exists, int *drive,
                                       size_t *rootLength);

// The system's devices by their OS/2 names: "\DEV\NUL", "\DEV\CON" and
// "\DEV\CLOCK$" in any case and with either slash; a bare "NUL" or "CON"
// names them too when bareNames is set (DosOpen).
enum class Device { None, Nul, Con, Clock };
Device deviceOfName(const char *name, bool bareNames);
// "NUL", "CON", "CLOCK$".
const char *deviceShortName(Device d);

// Whether a host path names a directory (following links).
bool hostIsDirectory(const char *hostPath);

// Looks one name up in a host directory without regard to case; false when
// there is no such entry.
bool findHostEntry(const char *hostDir, const char *name, char *out, size_t cbOut);

// Turns a host path into an absolute OS/2 path on the drive whose folder
// holds it ("/a/b" is "C:\a\b" while C: is the host's root).
bool hostToOs2Path(const char *hostPath, char *out, size_t cbOut);

// Splits an OS/2 list of directories ("a;b;c") into host directories
// appended to out, separated by ':'. Directories that do not exist are left
// out. Returns false when out is too small.
bool appendHostDirList(const char *os2List, char *out, size_t cbOut);

}  // namespace os2
