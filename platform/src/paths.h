// OS/2 path names and host path names.
#pragma once

#include <os2/types.h>
#include <stddef.h>

namespace os2 {

// Turns an OS/2 path ("C:\dir\file.exe", "dir/file", "\dir\file") into the
// host path of an existing object, matching each component without regard
// to case when no component of that exact name exists. Returns
// ERROR_FILE_NOT_FOUND when only the last component is missing,
// ERROR_PATH_NOT_FOUND when a directory on the way is,
// ERROR_FILENAME_EXCED_RANGE when the result would not fit, and
// ERROR_INVALID_DRIVE for a drive without a host directory.
APIRET resolveHostPath(const char *os2Path, char *out, size_t cbOut);

// Turns a host path into an absolute OS/2 path on drive C: ("/a/b" is "C:\a\b").
bool hostToOs2Path(const char *hostPath, char *out, size_t cbOut);

// Splits an OS/2 list of directories ("a;b;c") into host directories
// appended to out, separated by ':'. Directories that do not exist are left
// out. Returns false when out is too small.
bool appendHostDirList(const char *os2List, char *out, size_t cbOut);

}  // namespace os2
