// The drive table in the machine instance.
#include "async_events.h"
#include "drives.h"

#include <errno.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <os2/hostbridge.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostutil.h"
#include "instance.h"

namespace os2 {

namespace {

// A drive's entry in shared memory. All zero bytes mean a detached drive, which is how setDrive
// clears one. Access goes through the instance lock, except for the single-byte read of eas in
// driveKeepsEasByNumber.
struct DriveSlot {
    uint8_t  attached;
    uint8_t  eas;
    uint8_t  zeroFill;
    uint8_t  notReady;
    char     fsName[13];
    char     label[kLabelRoom];
    uint32_t serial;
    char     attachData[kAttachDataRoom];
    char     hostRoot[PATH_MAX];
};

struct DriveTable {
    uint32_t  ready;
    DriveSlot slots[kDriveCount];
};

// A serial number of its own for each folder and letter.
uint32_t defaultSerial(const char *root, int index)
{
    // The index goes into the starting value, so one folder attached under two letters starts from
    // different values. The result depends only on folder and letter and thus stays the same from
    // one run to the next.
    uint32_t h = 2166136261u ^ uint32_t(index);
    for (const char *p = root; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    return h;
}

// Builds the slot afresh: label, attach data and earlier options are lost, and defaults follow
// from the file-system name. The caller holds the instance lock.
void fill(DriveSlot &s, const char *root, const char *fsName, int index)
{
    memset(&s, 0, sizeof(s));
    s.attached = 1;
    snprintf(s.hostRoot, sizeof(s.hostRoot), "%s", root);
    size_t n = strlen(s.hostRoot);
    // Dropping trailing slashes turns "/" into "", so that a root followed by "/name" forms a
    // proper path for each drive.
    while (n > 0 && s.hostRoot[n - 1] == '/')
        s.hostRoot[--n] = 0;
    size_t i = 0;
    // Keeps at most 12 characters and writes them in upper case, so the exact comparisons below
    // also accept "hpfs".
    for (; fsName[i] && i + 1 < sizeof(s.fsName); ++i)
        s.fsName[i] = upperAscii(fsName[i]);
    s.fsName[i] = 0;
    // As on OS/2, the file system decides: JFS, HPFS and FAT keep extended
    // attributes; they and LAN drives hand out zeroed growth, a RAM disk and
    // the others do not.
    bool keeps = strcmp(s.fsName, "JFS") == 0 || strcmp(s.fsName, "HPFS") == 0 || strcmp(s.fsName, "FAT") == 0;
    s.eas = keeps;
    s.zeroFill = keeps || strcmp(s.fsName, "LAN") == 0;
    s.serial = defaultSerial(s.hostRoot, index);
}

// One option of a drive ("label=DATA"); false for one it does not know.
bool applyOption(DriveSlot &s, const char *opt, size_t n)
{
    // opt points into a longer list and does not end at n, so the length has to match too;
    // otherwise "eas" would also accept a mere beginning of the word.
    auto is = [&](const char *word) { return strlen(word) == n && strncasecmp(opt, word, n) == 0; };
    // Takes the text after the key, refusing it when it would not fit with its terminator. For
    // "label=DATA", n is 10 and k is 6, which leaves 4 characters.
    auto valueOf = [&](const char *key, char *out, size_t cb) {
        size_t k = strlen(key);
        if (n < k || strncasecmp(opt, key, k) != 0 || n - k >= cb)
            return false;
        memcpy(out, opt + k, n - k);
        out[n - k] = 0;
        return true;
    };
    char value[kAttachDataRoom];
    if (is("eas") || is("noeas")) {
        s.eas = is("eas");
    } else if (is("zerofill") || is("nozerofill")) {
        s.zeroFill = is("zerofill");
    } else if (is("ready") || is("notready")) {
        s.notReady = is("notready");
    } else if (valueOf("label=", value, kLabelRoom)) {
        memcpy(s.label, value, kLabelRoom);
    } else if (valueOf("serial=", value, 9)) {
        // The room of 9 limits the value to 8 characters, so hex digits cannot exceed 32 bits. An
        // empty value or trailing characters that are not hex make the option fail.
        char *end;
        unsigned long v = strtoul(value, &end, 16);
        if (!*value || *end)
            return false;
        s.serial = uint32_t(v);
    } else if (valueOf("remote=", value, kAttachDataRoom)) {
        memcpy(s.attachData, value, kAttachDataRoom);
    } else {
        return false;
    }
    return true;
}

// A comma-separated list of options; false at the first it does not know.
bool applyOptions(DriveSlot &s, const char *options)
{
    // Options take effect from left to right, so the later of "eas,noeas" wins. Those before an
    // unknown one have already changed s when false is returned; a caller that wants all or
    // nothing must pass a copy.
    const char *p = options;
    while (*p) {
        const char *end = strchr(p, ',');
        size_t n = end ? size_t(end - p) : strlen(p);
        // Empty items, as in "eas,,ready", are skipped and are no error.
        if (n && !applyOption(s, p, n))
            return false;
        p += n;
        if (*p == ',')
            ++p;
    }
    return true;
}

// Zero-based, unlike the drive numbers of the public functions: 'c' gives 2, while drive C: is 3.
// Anything but a letter gives -1.
int driveIndex(char letter)
{
    char c = upperAscii(letter);
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// "D=/host/folder,HPFS;E=/other"; folders that do not exist are left out.
void configureFromEnvironment(DriveTable &t, const char *setting)
{
    const char *p = setting;
    while (*p) {
        const char *end = strchr(p, ';');
        size_t n = end ? size_t(end - p) : strlen(p);
        char entry[PATH_MAX + 32];
        // An entry needs a letter, '=' and at least one more character, and must fit the buffer.
        // Others are skipped without stopping the rest of the list.
        if (n > 2 && n < sizeof(entry) && p[1] == '=' && driveIndex(p[0]) >= 0) {
            memcpy(entry, p + 2, n - 2);
            entry[n - 2] = 0;
            const char *fs = "JFS";
            const char *options = "";
            // "D=/srv/d,HPFS,noeas,label=X" splits into folder "/srv/d", file system "HPFS" and
            // options "noeas,label=X"; only the first two commas cut.
            if (char *comma = strchr(entry, ',')) {
                *comma = 0;
                fs = comma + 1;
                if (char *more = strchr(comma + 1, ',')) {
                    *more = 0;
                    options = more + 1;
                }
            }
            char real[PATH_MAX];
            struct stat st;
            int index = driveIndex(p[0]);
            // realpath yields an absolute path without links, which the prefix comparison in
            // driveOfHostPathLocked needs.
            if (realpath(entry, real) && stat(real, &st) == 0 && S_ISDIR(st.st_mode)) {
                // An empty name, as in "E=/x,,noeas", still means JFS. A repeated letter replaces
                // the earlier entry, and one for C: replaces the default.
                fill(t.slots[index], real, *fs ? fs : "JFS", index);
                applyOptions(t.slots[index], options);
            }
        }
        p += n;
        if (*p == ';')
            ++p;
    }
}

// Finds the shared table and, for the first process of the instance, fills it. It may take the
// instance lock itself, so the functions below call it before they take that lock.
DriveTable &table()
{
    static DriveTable *t;
    if (!t) {
        auto *section = static_cast<DriveTable *>(instanceSection("drives", sizeof(DriveTable)));
        if (!section)
            fatal("no room for the drive table in the machine instance");
        InstanceLock lock;
        if (!section->ready) {
            // The boot drive is set before the environment is read, so that the setting can
            // override it.
            fill(section->slots[kBootDrive - 1], "/", "JFS", kBootDrive - 1);
            if (const char *setting = getenv("OS2_DRIVES"))
                configureFromEnvironment(*section, setting);
            // Set last and under the lock, so no other process takes a partly filled table for a
            // finished one. Later processes keep the existing table and do not read OS2_DRIVES.
            section->ready = 1;
        }
        t = section;
    }
    return *t;
}

}  // namespace

// Copies the settings out under the lock, so the caller holds a consistent snapshot that later
// changes to the table do not touch. On false, *out is left unwritten.
bool queryDrive(int drive, DriveInfo *out)
{
    if (drive < 1 || drive > kDriveCount)
        return false;
    DriveTable &t = table();
    InstanceLock lock;
    const DriveSlot &s = t.slots[drive - 1];
    if (!s.attached)
        return false;
    size_t n = strnlen(s.hostRoot, sizeof(out->hostRoot) - 1);
    memcpy(out->hostRoot, s.hostRoot, n);
    out->hostRoot[n] = 0;
    n = strnlen(s.fsName, sizeof(out->fsName) - 1);
    memcpy(out->fsName, s.fsName, n);
    out->fsName[n] = 0;
    out->eas = s.eas;
    out->zeroFill = s.zeroFill;
    out->notReady = s.notReady;
    memcpy(out->label, s.label, sizeof(out->label));
    out->serial = s.serial;
    memcpy(out->attachData, s.attachData, sizeof(out->attachData));
    return true;
}

bool queryDriveRoot(int drive, char *hostRoot, size_t cb, size_t *length)
{
    if (drive < 1 || drive > kDriveCount)
        return false;
    DriveTable &t = table();
    InstanceLock lock;
    const DriveSlot &s = t.slots[drive - 1];
    size_t n = strnlen(s.hostRoot, sizeof(s.hostRoot));
    // One byte more than the length is needed for the terminator. On failure neither hostRoot nor
    // *length is written.
    if (!s.attached || n + 1 > cb)
        return false;
    memcpy(hostRoot, s.hostRoot, n);
    hostRoot[n] = 0;
    *length = n;
    return true;
}

ULONG attachedDriveMap()
{
    DriveTable &t = table();
    InstanceLock lock;
    // With only C: and D: attached, bits 2 and 3 are set and the map is 12.
    ULONG map = 0;
    for (int i = 0; i < kDriveCount; ++i)
        if (t.slots[i].attached)
            map |= 1UL << i;
    return map;
}

namespace {

// The longest matching root wins, so a folder attached inside another drive's folder belongs to
// its own letter. With C: at "" and D: at "/srv/d", "/srv/d/x" gives drive 4 and length 6. The
// caller holds the instance lock.
int driveOfHostPathLocked(const DriveTable &t, const char *hostPath, size_t *rootLength)
{
    int best = 0;
    size_t bestLen = 0;
    for (int i = 0; i < kDriveCount; ++i) {
        const DriveSlot &s = t.slots[i];
        if (!s.attached)
            continue;
        size_t n = strlen(s.hostRoot);
        // The character after the root must be a slash or the end, so "/srv/data" does not count
        // as inside "/srv/d".
        bool inside = strncmp(hostPath, s.hostRoot, n) == 0 && (hostPath[n] == '/' || hostPath[n] == 0);
        // The test for best == 0 lets a root of length 0 be chosen at all. Of two equal roots the
        // lower letter stays.
        if (inside && (best == 0 || n > bestLen)) {
            best = i + 1;
            bestLen = n;
        }
    }
    if (rootLength)
        *rootLength = bestLen;
    return best;
}

}  // namespace

int driveOfHostPath(const char *hostPath, size_t *rootLength)
{
    DriveTable &t = table();
    InstanceLock lock;
    return driveOfHostPathLocked(t, hostPath, rootLength);
}

bool driveKeepsEasByNumber(int drive)
{
    if (drive < 1 || drive > kDriveCount)
        return false;
    // One byte, read without the instance lock: a drive changed at the
    // same moment answers as before or after either way.
    return __atomic_load_n(&table().slots[drive - 1].eas, __ATOMIC_RELAXED) != 0;
}

bool driveOfHostPathKeepsEas(const char *hostPath)
{
    DriveTable &t = table();
    // One lock spans both the search and the read of the flag, so the drive cannot be changed in
    // between.
    InstanceLock lock;
    int drive = driveOfHostPathLocked(t, hostPath, nullptr);
    return drive && t.slots[drive - 1].eas;
}

APIRET setDrive(int drive, const char *hostFolder, const char *fsName)
{
    if (drive < 1 || drive > kDriveCount)
        return ERROR_INVALID_DRIVE;
    char real[PATH_MAX];
    // The folder is resolved before the instance lock is taken, so slow host file-system calls do
    // not hold up other processes.
    if (hostFolder) {
        struct stat st;
        if (!realpath(hostFolder, real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    DriveTable &t = table();
    InstanceLock lock;
    // Attaching over an attached drive replaces it entirely, so options must be applied again
    // afterwards.
    if (hostFolder)
        fill(t.slots[drive - 1], real, fsName && *fsName ? fsName : "JFS", drive - 1);
    else
        memset(&t.slots[drive - 1], 0, sizeof(DriveSlot));
    return NO_ERROR;
}

APIRET setDriveOptions(int drive, const char *options)
{
    if (drive < 1 || drive > kDriveCount)
        return ERROR_INVALID_DRIVE;
    DriveTable &t = table();
    InstanceLock lock;
    DriveSlot &s = t.slots[drive - 1];
    // Options live in the slot and are reset by fill, so a drive has to be attached before it can
    // take them.
    if (!s.attached)
        return ERROR_INVALID_DRIVE;
    // All or nothing: a bad option leaves the drive as it was.
    DriveSlot changed = s;
    if (!applyOptions(changed, options ? options : ""))
        return ERROR_INVALID_PARAMETER;
    s = changed;
    return NO_ERROR;
}

int driveOfLetter(const char *path)
{
    // The first test keeps an empty path from being read past its terminator. "c:\x" gives 3,
    // while "1:" passes here and gives 0 below.
    if (!path[0] || path[1] != ':')
        return 0;
    int i = driveIndex(path[0]);
    return i < 0 ? 0 : i + 1;
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY os2SetDrive(ULONG drive, PCSZ pszHostFolder, PCSZ pszFileSystem)
{
    os2::PlatformCall call;
    return os2::setDrive(int(drive), pszHostFolder, pszFileSystem);
}

OS2API APIRET APIENTRY os2SetDriveOptions(ULONG drive, PCSZ pszOptions)
{
    os2::PlatformCall call;
    return os2::setDriveOptions(int(drive), pszOptions);
}

}  // extern "C"
