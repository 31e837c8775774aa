// OS/2 deny modes across handles and processes.
//
// Each open of a file (a host open file description, shared by duplicated
// and inherited handles) marks what it does and what it denies with
// open-file-description locks on one byte of its own in four regions far
// beyond any file data: read access, write access, deny read, deny write.
// The marks live exactly as long as the open, in every process that holds
// it, and another open sees them with a probe of the region. A host flock
// on the file serialises the check and the marking of concurrent opens.
//
// Byte-range locks of the file services must stay below kShareMarkBase.
#pragma once

#include <os2/types.h>
#include <stdint.h>

namespace os2 {

constexpr int64_t kShareMarkBase = int64_t(1) << 62;

struct ShareRequest {
    bool read, write;              // the access the open asks for
    bool denyRead, denyWrite;      // what it denies others
};

// Checks the request against the opens of the file that fd refers to and
// marks fd's open with it. ERROR_SHARING_VIOLATION on a conflict.
// keepLocked: a granted claim leaves the host flock of the file held on fd
// (it serialises the lists' changes too), for the caller to let go with
// flock(fd, LOCK_UN) or by closing fd.
APIRET claimShareMode(int fd, bool fdReadable, const ShareRequest &req, bool keepLocked = false);

// Whether the file is open anywhere (for the services that must refuse
// deleting or renaming open files).
bool fileIsOpen(const char *hostPath);
// Whether some open of the file denies readers (read) or writers (write);
// by path, or through a descriptor of the file.
bool fileDenies(const char *hostPath, bool read, bool write);
bool openDenies(int fd, bool read, bool write);
// Whether the file (device and inode) may have an open that denies
// something: false only when no open of the instance ever denied anything
// on it, so that a query may skip the probe.
bool mayBeDenied(uint64_t dev, uint64_t ino);
// Starts loading where mayBeDenied looks for the file, for a query to come.
void prefetchDenied(uint64_t dev, uint64_t ino);

}  // namespace os2
