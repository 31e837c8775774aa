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
#include <sys/stat.h>
#include <unistd.h>

#include "hostutil.h"
#include "instance.h"

namespace os2 {

namespace {

struct DriveSlot {
    uint8_t attached;
    uint8_t eas;
    uint8_t zeroFill;
    char    fsName[13];
    char    hostRoot[PATH_MAX];
};

struct DriveTable {
    uint32_t  ready;
    DriveSlot slots[kDriveCount];
};

void fill(DriveSlot &s, const char *root, const char *fsName)
{
    memset(&s, 0, sizeof(s));
    s.attached = 1;
    snprintf(s.hostRoot, sizeof(s.hostRoot), "%s", root);
    size_t n = strlen(s.hostRoot);
    while (n > 0 && s.hostRoot[n - 1] == '/')
        s.hostRoot[--n] = 0;
    size_t i = 0;
    for (; fsName[i] && i + 1 < sizeof(s.fsName); ++i)
        s.fsName[i] = upperAscii(fsName[i]);
    s.fsName[i] = 0;
    // As on OS/2, the file system decides: JFS, HPFS and FAT keep extended
    // attributes; they and LAN drives hand out zeroed growth, a RAM disk and
    // the others do not.
    bool keeps = strcmp(s.fsName, "JFS") == 0 || strcmp(s.fsName, "HPFS") == 0 || strcmp(s.fsName, "FAT") == 0;
    s.eas = keeps;
    s.zeroFill = keeps || strcmp(s.fsName, "LAN") == 0;
}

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
        if (n > 2 && n < sizeof(entry) && p[1] == '=' && driveIndex(p[0]) >= 0) {
            memcpy(entry, p + 2, n - 2);
            entry[n - 2] = 0;
            const char *fs = "JFS";
            if (char *comma = strrchr(entry, ',')) {
                *comma = 0;
                fs = comma + 1;
            }
            char real[PATH_MAX];
            struct stat st;
            if (realpath(entry, real) && stat(real, &st) == 0 && S_ISDIR(st.st_mode))
                fill(t.slots[driveIndex(p[0])], real, fs);
        }
        p += n;
        if (*p == ';')
            ++p;
    }
}

DriveTable &table()
{
    static DriveTable *t;
    if (!t) {
        auto *section = static_cast<DriveTable *>(instanceSection("drives", sizeof(DriveTable)));
        if (!section)
            fatal("no room for the drive table in the machine instance");
        InstanceLock lock;
        if (!section->ready) {
            fill(section->slots[kBootDrive - 1], "/", "JFS");
            if (const char *setting = getenv("OS2_DRIVES"))
                configureFromEnvironment(*section, setting);
            section->ready = 1;
        }
        t = section;
    }
    return *t;
}

}  // namespace

bool queryDrive(int drive, DriveInfo *out)
{
    if (drive < 1 || drive > kDriveCount)
        return false;
    DriveTable &t = table();
    InstanceLock lock;
    const DriveSlot &s = t.slots[drive - 1];
    if (!s.attached)
        return false;
    snprintf(out->hostRoot, sizeof(out->hostRoot), "%s", s.hostRoot);
    snprintf(out->fsName, sizeof(out->fsName), "%s", s.fsName);
    out->eas = s.eas;
    out->zeroFill = s.zeroFill;
    return true;
}

ULONG attachedDriveMap()
{
    DriveTable &t = table();
    InstanceLock lock;
    ULONG map = 0;
    for (int i = 0; i < kDriveCount; ++i)
        if (t.slots[i].attached)
            map |= 1UL << i;
    return map;
}

int driveOfHostPath(const char *hostPath, size_t *rootLength)
{
    DriveTable &t = table();
    InstanceLock lock;
    int best = 0;
    size_t bestLen = 0;
    for (int i = 0; i < kDriveCount; ++i) {
        const DriveSlot &s = t.slots[i];
        if (!s.attached)
            continue;
        size_t n = strlen(s.hostRoot);
        bool inside = strncmp(hostPath, s.hostRoot, n) == 0 && (hostPath[n] == '/' || hostPath[n] == 0);
        if (inside && (best == 0 || n > bestLen)) {
            best = i + 1;
            bestLen = n;
        }
    }
    if (rootLength)
        *rootLength = bestLen;
    return best;
}

int currentDrive()
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return 0;
    return driveOfHostPath(cwd, nullptr);
}

APIRET setDrive(int drive, const char *hostFolder, const char *fsName)
{
    if (drive < 1 || drive > kDriveCount)
        return ERROR_INVALID_DRIVE;
    char real[PATH_MAX];
    if (hostFolder) {
        struct stat st;
        if (!realpath(hostFolder, real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    DriveTable &t = table();
    InstanceLock lock;
    if (hostFolder)
        fill(t.slots[drive - 1], real, fsName && *fsName ? fsName : "JFS");
    else
        memset(&t.slots[drive - 1], 0, sizeof(DriveSlot));
    return NO_ERROR;
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical)
{
    os2::PlatformCall call;
    if (!pdisknum || !plogical)
        return ERROR_INVALID_PARAMETER;
    *pdisknum = ULONG(currentDrive());
    *plogical = attachedDriveMap();
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PCHAR pBuf, PULONG pcbBuf)
{
    os2::PlatformCall call;
    if (!pcbBuf || (!pBuf && *pcbBuf))
        return ERROR_INVALID_PARAMETER;
    int current = currentDrive();
    int drive = disknum == 0 ? current : int(disknum);
    DriveInfo info;
    if (drive < 1 || drive > kDriveCount || !queryDrive(drive, &info))
        return ERROR_INVALID_DRIVE;
    // The current drive's directory is the host's; the others stand at their roots.
    char cwd[PATH_MAX] = "";
    const char *rest = "";
    if (drive == current && getcwd(cwd, sizeof(cwd))) {
        rest = cwd + strlen(info.hostRoot);
        while (*rest == '/')
            ++rest;
    }
    size_t n = strlen(rest);
    if (n + 1 > *pcbBuf) {
        *pcbBuf = ULONG(n + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i <= n; ++i)
        pBuf[i] = rest[i] == '/' ? '\\' : rest[i];
    *pcbBuf = ULONG(n + 1);
    return NO_ERROR;
}

OS2API APIRET APIENTRY os2SetDrive(ULONG drive, PCSZ pszHostFolder, PCSZ pszFileSystem)
{
    os2::PlatformCall call;
    return os2::setDrive(int(drive), pszHostFolder, pszFileSystem);
}

}  // extern "C"
