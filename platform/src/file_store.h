// What OS/2 keeps about a file that the host has no place for: the
// attribute bits hidden, system and archived, the creation time, and the
// extended attributes. Read-only is the host's owner-write bit.
//
// Two host extended attributes of the file hold them:
// - "user.os2.info", small and fixed: the bits, the creation time, the
//   size of the attribute list as OS/2 counts it, and where the list lies;
// - "user.os2.eas", the ordered list itself: records {fEA u8, cbName u8,
//   cbValue u16, name, value}, names in upper case.
// The host keeps about 4 KB of extended attributes per file in all, while
// a list may take 64 KiB; a longer list goes to an overflow file in the
// folder the instance names (OS2_EA_STORE, by default "os2-eas" in the
// user's data folder, made on first use), named by an id that the info
// record holds together with the device and inode of the file that owns
// it. A host copy of the file then reads the same list, and its first
// change writes a list of its own; only the owner's deletion removes it.
//
// Changes of one file's list are serialised across processes by a host
// lock on the file; each step writes a whole host attribute or file, so a
// process killed in the middle leaves the old list or the new one (and at
// worst an overflow file nobody refers to).
#pragma once

#include <os2/filesys.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace os2 {

constexpr uint32_t kEmptyListSize = 4;          // cbList of a file without attributes
// 64 KiB of list per file: as much as one attribute of the longest name
// and value takes (4 + 5 + 255 + 65535 as OS/2 counts).
constexpr uint32_t kMaxListSize = 4 + 5 + 255 + 65535;
constexpr uint8_t  kStoredAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

// A file to read or change: by its host descriptor (fd >= 0) or path.
struct FileRef {
    int         fd;
    const char *path;
    int         dirFd = -1;        // with name: the status comes relative to it
    const char *name = nullptr;
};

// A file as the host's status saw it: the identity and change time that
// tell whether what was read of its attributes before still holds.
struct FileStamp {
    bool     known;         // false: nothing may be taken from earlier reads
    uint64_t dev, ino;
    int64_t  ctimeSec;
    uint32_t ctimeNsec;
    int64_t  seenNs = 0;    // the time of day (ns) once the status was read; 0: unknown
};

struct FileMeta {
    FileStamp stamp;        // of the status the record was read with
    bool     recorded;      // the file has an info record
    uint8_t  attributes;    // hidden, system, archived
    bool     hasCreation;
    FDATE    creationDate;
    FTIME    creationTime;
    uint32_t cbList;        // kEmptyListSize without attributes
    bool     inOverflow;    // the list lies in overflow file overflowId
    uint64_t overflowId;
};

// Two statuses of one file with no change between them.
inline bool sameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.known && b.known && a.dev == b.dev && a.ino == b.ino && a.ctimeSec == b.ctimeSec &&
           a.ctimeNsec == b.ctimeNsec;
}

// Whether what is read of a file with this stamp may be kept for later
// reads: its change time lies far enough back that its next change shows.
bool stampSettled(const FileStamp &stamp);
// The time of day (ns) to stamp a status with, read after the status and
// before the record.
int64_t statusSeenNs();
// Start loading what is kept for the file of this device and inode: the
// stamps, for a status about to be read (a search knows the inode from the
// folder), and the list itself, for a query of the attributes to come.
void prefetchKept(uint64_t dev, uint64_t ino);
void prefetchKeptList(uint64_t dev, uint64_t ino);

// The info record; a file without one reads as archived when it is a plain
// file, with no creation time and no attributes.
// stamp: the file's status just read (known false when there is none).
void readMeta(FileRef f, const struct stat64 &st, const FileStamp &stamp, FileMeta *out);
// The info record alone (out->recorded false for a file without one, the
// attributes then unset); false, with errno, when the host cannot read the
// file's attributes at all (ENOENT for a file that is not there).
bool readMetaRecord(FileRef f, const FileStamp &stamp, FileMeta *out);
// Records the bits and, when given, the creation time.
APIRET writeMeta(FileRef f, uint8_t attributes, const FDATE *cdate, const FTIME *ctime);

// The attribute list of a file, parsed.
class EaList {
public:
    EaList() = default;
    ~EaList();
    EaList(const EaList &) = delete;
    EaList &operator=(const EaList &) = delete;

    struct Entry {
        uint8_t        fEA;
        uint8_t        cbName;
        uint16_t       cbValue;
        const char    *name;     // upper case, not terminated
        const uint8_t *value;
    };
    uint32_t count() const { return count_; }
    Entry entry(uint32_t i) const;
    // The entry of a name (any case), or -1.
    int find(const char *name, size_t cbName) const;
    // The entry of a name itself; false when there is none.
    bool lookup(const char *name, size_t cbName, Entry *out) const;
    // Where a walk over the list stands: names asked in the list's own
    // order are each found at the next entry.
    struct Cursor {
        uint32_t index = 0;
        size_t   off = 0;
    };
    // As lookup, the search starting at the cursor and going round; a
    // found entry moves the cursor past it.
    bool lookup(const char *name, size_t cbName, Entry *out, Cursor *at) const;
    // OS/2's size of the list: 4 + the sum of 5 + name + value.
    uint32_t listSize() const;
    // Sets (cbValue 0: removes) an attribute; a new one goes to the end.
    bool set(uint8_t fEA, const char *name, size_t cbName, const void *value, size_t cbValue);
    bool adopt(const void *serialised, size_t cb);   // takes the store's form
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    bool reserve(size_t cb);
    int locate(const char *name, size_t cbName, size_t *pOff) const;   // the index, its record at *pOff
    uint8_t *data_ = nullptr;
    size_t size_ = 0, room_ = 0;
    uint32_t count_ = 0;
};

// Reads a file's list (an empty one for a file without). known: the info
// record readMeta just read of the file, so that it is not read again.
APIRET loadEaList(FileRef f, EaList *out, const FileMeta *known = nullptr);
// Applies an FEA2LIST of changes under the file's lock: every record is
// checked first (ERROR_INVALID_EA_NAME 254 for a bad name, 255 for records
// that run past the list; *oError is the offset of the bad record), then
// all are applied together. ERROR_EA_LIST_TOO_LONG beyond 64 KiB.
APIRET applyEaChanges(FileRef f, const FEA2LIST *changes, ULONG *oError);
// Gives a file that is being replaced the list of changes alone (the old
// list goes) and a new info record with these bits and creation time, in
// place of the old attributes: nothing is removed first. Errors as for
// applyEaChanges. lockHeld: the caller holds the host flock of the file on
// f.fd, an open no one else shares yet (DosOpen between its share-mode
// check and handing the handle out); the list's lock is that one.
APIRET replaceEaList(FileRef f, const FEA2LIST *changes, uint8_t attributes, const FDATE &cdate, const FTIME &ctime,
                     ULONG *oError, bool lockHeld = false);
// Drops the list of a file that is going away (before it is deleted or
// replaced): its overflow file, if this file owns it. replace: also the
// host attributes (the file stays).
void dropEaList(FileRef f, bool replace);
// The overflow file a file's list would be removed with, after the file is
// gone: call forgetOverflow with what noteOverflow found before.
struct OverflowNote {
    uint64_t id = 0;
};
void noteOverflow(FileRef f, OverflowNote *note);
void forgetOverflow(const OverflowNote &note);

// Checks an FEA2LIST for DosOpen/DosCreateDir before the file exists.
APIRET checkEaChanges(const FEA2LIST *changes, ULONG *oError);

// Whether the host file system takes extended attributes at all.
bool hostKeepsAttributes(FileRef f);

}  // namespace os2
