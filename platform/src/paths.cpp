/*
 * Maps OS/2 names to host paths and back, and recognises device names. A forward lookup begins in
 * startOfPath, which turns the drive and its current directory into a host base; composeExact then
 * joins the rest as spelled, and one lstat confirms it. When that misses, resolve walks the
 * components, and appendComponent searches a directory for an entry that differs only in case. The
 * caller's out is the working buffer, so it can hold a partial path after a failure. An empty host
 * path stands for the host's root until the end, where it becomes "/".
 */
#include "paths.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <os2/errors.h>

#include "current_dirs.h"
#include "drives.h"
#include "hostutil.h"

namespace os2 {

namespace {

constexpr size_t kMaxOs2Path = 259;
constexpr size_t kMaxComponent = 255;

bool isSep(char c) { return c == '\\' || c == '/'; }

bool validNameChar(unsigned char c)
{
    // The range test comes first because strchr would also match the terminator for a zero byte.
    // Bytes from 0x80 up pass, so names in national code pages are allowed.
    return c >= 0x20 && !strchr("<>|\":*?", c);
}

// Where a path starts: the host folder it is relative to, and the rest.
// rootLength is the part of base that ".." may not climb out of.
APIRET startOfPath(const char *os2Path, char *base, size_t cb, int *pDrive, size_t *rootLength, const char **rest)
{
    const char *p = os2Path;
    int drive = 0;
    if (p[0] && p[1] == ':') {
        drive = driveOfLetter(p);
        if (drive == 0)
            return ERROR_INVALID_DRIVE;
        p += 2;
    }
    // Drive 0 means that the path had no letter. "D:file" keeps D and continues from that drive's
    // own current directory, not from the current drive's.
    if (drive == 0)
        drive = currentDrive();
    char root[PATH_MAX];
    size_t rootLen;
    if (drive == 0 || !queryDriveRoot(drive, root, sizeof(root), &rootLen))
        return ERROR_INVALID_DRIVE;
    // The two spare bytes hold a separator and the terminator, which resolve and composeExact need
    // to turn an empty root into "/".
    if (rootLen + 2 > cb)
        return ERROR_FILENAME_EXCED_RANGE;
    if (isSep(*p)) {
        memcpy(base, root, rootLen + 1);
    } else if (!currentDirHostPath(drive, base, cb)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    // The rest must not begin with a separator, since the walkers read components from its first
    // byte; it points into os2Path, not into base.
    while (isSep(*p))
        ++p;
    *pDrive = drive;
    *rootLength = rootLen;
    *rest = p;
    return NO_ERROR;
}

// Appends one component to path (length *len), choosing the directory
// entry that matches it without regard to case when the exact name is
// missing. Returns false when there is no such entry (the caller's
// spelling is then in the path).
bool appendComponent(char *path, size_t *len, size_t cb, const char *comp, size_t n, bool *tooLong)
{
    size_t base = *len;
    bool needSep = base == 0 || path[base - 1] != '/';
    // Callers must have limited n to kMaxComponent, because the name buffers below have no room
    // for more; this test guards only path.
    if (base + needSep + n + 1 > cb) {
        *tooLong = true;
        return false;
    }
    if (needSep)
        path[base++] = '/';
    memcpy(path + base, comp, n);
    path[base + n] = 0;
    *len = base + n;
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as an entry even when its target is
    // gone.
    if (lstat(path, &st) == 0)
        return true;
    // Cutting the path after its separator leaves the directory to search, such as "/srv/c/".
    path[base] = 0;
    char name[kMaxComponent + 1];
    memcpy(name, comp, n);
    name[n] = 0;
    char found[kMaxComponent + 1];
    bool ok = findHostEntry(base > 1 ? path : "/", name, found, sizeof(found));
    // findHostEntry accepts only names of the same length, so n + 1 bytes fit either spelling and
    // *len stays right.
    memcpy(path + base, ok ? found : name, n + 1);
    return ok;
}

// The common case first: the path names an existing object in exactly the
// spelling of the disk, without "." or "..". Then it is the base and the
// components joined, and one host call tells. On success out holds it.
bool composeExact(const char *base, size_t len, const char *rest, char *path, size_t cbOut)
{
    if (len + 1 > cbOut)
        return false;
    // exactHostPathOnDrive passes one buffer as both base and path, hence memmove.
    memmove(path, base, len);
    for (const char *p = rest; *p;) {
        const char *q = p;
        while (*q && !isSep(*q))
            ++q;
        size_t n = size_t(q - p);
        // Joining text cannot resolve "." or "..", so such paths are left to the walk in resolve.
        if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.') || n > kMaxComponent)
            return false;
        bool needSep = len == 0 || path[len - 1] != '/';
        if (len + needSep + n + 1 > cbOut)
            return false;
        if (needSep)
            path[len++] = '/';
        memcpy(path + len, p, n);
        len += n;
        // Runs of separators and a trailing one collapse: "a\\b\" gives "a/b".
        while (isSep(*q))
            ++q;
        p = q;
    }
    if (len == 0)
        path[len++] = '/';
    path[len] = 0;
    return true;
}

bool exactPathExists(char *out, size_t len, size_t cbOut, const char *rest)
{
    // A separate buffer keeps the base in out intact when the object is missing, because resolve
    // then starts its walk from there.
    char path[PATH_MAX];
    struct stat st;
    if (!composeExact(out, len, rest, path, cbOut < sizeof(path) ? cbOut : sizeof(path)) || lstat(path, &st) != 0)
        return false;
    strcpy(out, path);
    return true;
}

APIRET resolve(const char *os2Path, char *out, size_t cbOut, bool forCreate, bool *exists, int *pDrive = nullptr,
               size_t *pRootLen = nullptr)
{
    if (!os2Path || !*os2Path)
        return ERROR_FILE_NOT_FOUND;
    if (strlen(os2Path) > kMaxOs2Path)
        return ERROR_FILENAME_EXCED_RANGE;
    size_t rootLen;
    int drive;
    const char *p;
    APIRET rc = startOfPath(os2Path, out, cbOut, &drive, &rootLen, &p);
    if (rc != NO_ERROR)
        return rc;
    if (pDrive)
        *pDrive = drive;
    if (pRootLen)
        *pRootLen = rootLen;
    size_t len = strlen(out);
    if (exactPathExists(out, len, cbOut, p)) {
        if (exists)
            *exists = true;
        return NO_ERROR;
    }
    bool tooLong = false;
    while (*p) {
        const char *q = p;
        while (*q && !isSep(*q))
            ++q;
        size_t n = size_t(q - p);
        while (isSep(*q))
            ++q;
        // Trailing separators are already skipped, so in "dir\new\" the component "new" is the
        // last and may be created.
        bool last = *q == 0;
        if (n > kMaxComponent)
            return ERROR_FILENAME_EXCED_RANGE;
        if (n == 1 && p[0] == '.') {
            // stays
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            // Cuts back to the parent but never into the drive's folder. With root "/srv/c"
            // (rootLen 6), "/srv/c/a/b" becomes "/srv/c/a", then "/srv/c", and a further ".."
            // changes nothing.
            while (len > rootLen && out[len - 1] != '/')
                --len;
            if (len > rootLen)
                --len;
            out[len] = 0;
        } else {
            // Only the last component can be created, so only its characters are checked;
            // directories on the way must exist anyway.
            if (forCreate && last) {
                for (size_t i = 0; i < n; ++i)
                    if (!validNameChar(static_cast<unsigned char>(p[i])))
                        return ERROR_INVALID_NAME;
            }
            bool found = appendComponent(out, &len, cbOut, p, n, &tooLong);
            if (tooLong)
                return ERROR_FILENAME_EXCED_RANGE;
            if (!found) {
                if (!last)
                    return ERROR_PATH_NOT_FOUND;
                // For a create, a missing last name is a success: appendComponent has left the
                // caller's spelling in out.
                if (!forCreate)
                    return ERROR_FILE_NOT_FOUND;
                *exists = false;
                return NO_ERROR;
            }
        }
        p = q;
    }
    if (len == 0) {
        out[0] = '/';
        out[1] = 0;
    }
    if (exists)
        *exists = true;
    return NO_ERROR;
}

}  // namespace

APIRET resolveHostPath(const char *os2Path, char *out, size_t cbOut)
{
    return resolve(os2Path, out, cbOut, false, nullptr);
}

APIRET resolveHostPathForCreate(const char *os2Path, char *out, size_t cbOut, bool *exists)
{
    // The create path stores through exists without a null test, so it always needs a target.
    bool dummy;
    return resolve(os2Path, out, cbOut, true, exists ? exists : &dummy);
}

bool exactHostPathOnDrive(const char *os2Path, char *out, size_t cbOut, int *drive, size_t *rootLength)
{
    if (!os2Path || !*os2Path || strlen(os2Path) > kMaxOs2Path)
        return false;
    const char *rest;
    if (startOfPath(os2Path, out, cbOut, drive, rootLength, &rest) != NO_ERROR)
        return false;
    // A true result says only that the path could be composed, not that the object exists.
    return composeExact(out, strlen(out), rest, out, cbOut);
}

bool exactHostPath(const char *os2Path, char *out, size_t cbOut)
{
    int drive;
    size_t rootLen;
    return exactHostPathOnDrive(os2Path, out, cbOut, &drive, &rootLen);
}

APIRET resolveHostPathOnDrive(const char *os2Path, char *out, size_t cbOut, int *drive, size_t *rootLength)
{
    return resolve(os2Path, out, cbOut, false, nullptr, drive, rootLength);
}

APIRET resolveHostPathForCreateOnDrive(const char *os2Path, char *out, size_t cbOut, bool *exists, int *drive,
                                       size_t *rootLength)
{
    bool dummy;
    return resolve(os2Path, out, cbOut, true, exists ? exists : &dummy, drive, rootLength);
}

Device deviceOfName(const char *name, bool bareNames)
{
    const char *p = name;
    // The tests run left to right and stop at the first mismatch, so p[4] is not read beyond the
    // end of a shorter name.
    bool underDev = isSep(p[0]) && strncasecmp(p + 1, "dev", 3) == 0 && isSep(p[4]);
    if (underDev)
        p += 5;
    else if (!bareNames)
        return Device::None;
    if (strcasecmp(p, "NUL") == 0)
        return Device::Nul;
    if (strcasecmp(p, "CON") == 0)
        return Device::Con;
    // A bare "CLOCK$" stays an ordinary file name even with bareNames set.
    if (underDev && strcasecmp(p, "CLOCK$") == 0)
        return Device::Clock;
    return Device::None;
}

const char *deviceShortName(Device d)
{
    switch (d) {
    case Device::Nul:   return "NUL";
    case Device::Con:   return "CON";
    case Device::Clock: return "CLOCK$";
    default:            return "";
    }
}

bool hostIsDirectory(const char *hostPath)
{
    struct stat st;
    return stat(*hostPath ? hostPath : "/", &st) == 0 && S_ISDIR(st.st_mode);
}

bool findHostEntry(const char *hostDir, const char *name, char *out, size_t cbOut)
{
    DIR *d = opendir(*hostDir ? hostDir : "/");
    if (!d)
        return false;
    bool found = false;
    size_t n = strlen(name);
    while (struct dirent *e = readdir(d)) {
        if (strlen(e->d_name) != n || strcasecmp(e->d_name, name) != 0)
            continue;
        // Directory order is arbitrary, so the lowest name in byte order is kept: for "readme",
        // "README" beats "ReadMe". An exact match ends the search. out is compared only once found
        // is set, as it holds nothing before.
        if (strcmp(e->d_name, name) == 0 || !found || strcmp(e->d_name, out) < 0) {
            // Matches all have length n, so if one does not fit, none does, and the result is
            // false.
            if (n + 1 > cbOut)
                break;
            memcpy(out, e->d_name, n + 1);
            found = true;
            if (strcmp(e->d_name, name) == 0)
                break;
        }
    }
    closedir(d);
    return found;
}

bool hostToOs2Path(const char *hostPath, char *out, size_t cbOut)
{
    char abs[PATH_MAX];
    const char *src = hostPath;
    if (hostPath[0] != '/') {
        if (!getcwd(abs, sizeof(abs)))
            return false;
        size_t n = strlen(abs);
        if (n + 1 + strlen(hostPath) + 1 > sizeof(abs))
            return false;
        abs[n] = '/';
        strcpy(abs + n + 1, hostPath);
        src = abs;
    }
    size_t rootLen;
    int drive = driveOfHostPath(src, &rootLen);
    if (drive == 0)
        return false;
    const char *rest = src + rootLen;
    size_t n = strlen(rest);
    // The drive's root needs 4 bytes ("C:\" and the terminator), longer paths n + 3; one test
    // covers both.
    if (n + 4 > cbOut)
        return false;
    out[0] = char('A' + drive - 1);
    out[1] = ':';
    if (n == 0) {
        out[2] = '\\';
        out[3] = 0;
        return true;
    }
    // The rest keeps its leading slash: with C: at "/srv/c", "/srv/c/dir/f" leaves "/dir/f" and
    // gives "C:\dir\f". The loop includes the terminator.
    for (size_t i = 0; i <= n; ++i)
        out[2 + i] = rest[i] == '/' ? '\\' : rest[i];
    return true;
}

bool appendHostDirList(const char *os2List, char *out, size_t cbOut)
{
    // out must hold a terminated string on entry, possibly empty; new directories follow what is
    // there.
    size_t len = strlen(out);
    const char *p = os2List;
    while (*p) {
        const char *q = p;
        while (*q && *q != ';')
            ++q;
        if (q > p) {
            char os2Dir[PATH_MAX], host[PATH_MAX];
            size_t n = size_t(q - p);
            if (n < sizeof(os2Dir)) {
                memcpy(os2Dir, p, n);
                os2Dir[n] = 0;
                if (resolveHostPath(os2Dir, host, sizeof(host)) == NO_ERROR) {
                    size_t h = strlen(host);
                    // The separator counts only when out already has text. On failure the
                    // directories appended so far remain, still terminated.
                    if (len + (len != 0) + h + 1 > cbOut)
                        return false;
                    if (len)
                        out[len++] = ':';
                    memcpy(out + len, host, h + 1);
                    len += h;
                }
            }
        }
        p = *q ? q + 1 : q;
    }
    return true;
}

}  // namespace os2
