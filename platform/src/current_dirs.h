// The current drive and the current directory of each drive, per process.
//
// A process keeps them in its own record of the instance's section
// "curdirs" (by process slot), so that every process can tell whether a
// directory is some process's current directory. A process started by
// DosExecPgm finds its record filled in by its parent; one started from a
// host shell takes the drive and directory of the host's working directory
// (the other drives stand at their roots). The host's working directory
// follows the current directory of the current drive.
//
// The directories are kept as their drive-relative part, with '/' and
// without a leading one ("" at the root), in the spelling of the disk.
#pragma once

#include <os2/types.h>
#include <stddef.h>

namespace os2 {

struct ProcessSlot;

constexpr size_t kCurrentDirRoom = 260;

// Sets the process's record up at start-up (its slot is known); a process
// its parent started takes the record the parent filled in.
void currentDirsStart(bool startedByParent);
// The current drive, 1 = A:; 0 when the process stands on no drive.
int currentDrive();
// The host path of the current directory of a drive; false for a drive
// with nothing attached.
bool currentDirHostPath(int drive, char *out, size_t cb);
// The drive-relative current directory ('/'-separated).
bool currentDirOf(int drive, char *out, size_t cb);
// Makes a directory (host path on that drive, rootLength its drive's
// folder) the drive's current directory.
APIRET setCurrentDir(int drive, const char *hostPath, size_t rootLength);
APIRET setCurrentDrive(int drive);
// Copies this process's record into a child's, before the child starts
// (outside the instance lock).
void inheritCurrentDirs(const ProcessSlot *child);
// Whether a host directory is the current directory of a live process
// (orAbove: or lies above one).
bool isSomeonesCurrentDir(const char *hostDir, bool orAbove);

}  // namespace os2
