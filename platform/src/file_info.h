// The information levels of files, shared by the path and handle queries
// and the searches.
#pragma once

#include <os2/filesys.h>
#include <stddef.h>
#include <stdint.h>

#include "file_store.h"

namespace os2 {

// What the levels tell of a file: the host's status and the info record.
struct FileFacts {
    uint64_t dev, ino;
    uint32_t mode;
    uint64_t size, allocated;
    int64_t  atime, mtime, btime;   // UTC seconds; btime 0: unknown
    FileMeta meta;
};

// Reads the facts of a file (one status call and one host attribute).
APIRET factsOf(FileRef f, FileFacts *out);
// The two halves of factsOf: the host's status alone (meta.stamp set, the
// rest of meta not), then the info record for that status.
APIRET statusOf(FileRef f, FileFacts *out);
void recordOf(FileRef f, FileFacts *facts);
// The OS/2 attribute bits: read-only from the host's owner-write bit,
// directory from the host, the rest from the record.
ULONG attributesOf(const FileFacts &facts);
// The six date and time words, creation first.
void fillTimes(const FileFacts &facts, USHORT out[6]);

// The level's structure for a file (1, 2, 11, 12): its size, or 0 for a
// level it does not know.
size_t statusSize(ULONG level);
// times: the six words fillTimes made of these facts already, or null.
void fillStatus(ULONG level, const FileFacts &facts, void *out, const USHORT *times = nullptr);

// Fills an FEA2LIST with the attributes a GEA2LIST names, in its order
// (absent ones with no value). cbList of out is the room on input and the
// size used on output. ERROR_BUFFER_OVERFLOW when they do not fit,
// ERROR_EA_LIST_INCONSISTENT (oError the bad record) for a bad GEA2LIST.
APIRET fillEasFromList(const EaList &list, const GEA2LIST *names, FEA2LIST *out, ULONG *oError);
// What sizing found for the first names of a list, kept for writing the
// answer, so that each is looked up once.
struct FoundNames {
    static constexpr unsigned kKept = 16;
    unsigned count = 0;
    bool found[kKept];
    EaList::Entry entries[kKept];
};
// The room an FEA2LIST for those names takes (kept: null, or what the
// names found).
APIRET easFromListSize(const EaList &list, const GEA2LIST *names, ULONG *cb, ULONG *oError,
                       FoundNames *kept = nullptr);
// As fillEasFromList, for names easFromListSize has just sized at most
// out->cbList (kept: what that found, or null).
void writeEasFromList(const EaList &list, const GEA2LIST *names, FEA2LIST *out, const FoundNames *kept);

// Whether the drive that holds a host path (or descriptor) keeps extended
// attributes.
bool driveKeepsEas(FileRef f);

}  // namespace os2
