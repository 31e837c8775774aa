#include "paths.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <os2/errors.h>

#include "hostutil.h"

namespace os2 {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// Appends one component to path (length *len), choosing the directory
// entry that matches it without regard to case when the exact name is
// missing. Returns false when there is no such entry.
bool appendComponent(char *path, size_t *len, size_t cb, const char *comp, size_t n, bool *tooLong)
{
    size_t base = *len;
    bool needSep = base == 0 || path[base - 1] != '/';
    if (base + needSep + n + 1 > cb) {
        *tooLong = true;
        return false;
    }
    if (needSep)
        path[base++] = '/';
    memcpy(path + base, comp, n);
    path[base + n] = 0;
    struct stat st;
    if (lstat(path, &st) == 0) {
        *len = base + n;
        return true;
    }
    // Case-insensitive match in the directory.
    path[base] = 0;
    DIR *d = opendir(base ? path : "/");
    if (!d)
        return false;
    bool found = false;
    while (struct dirent *e = readdir(d)) {
        if (strlen(e->d_name) == n && strncasecmp(e->d_name, comp, n) == 0) {
            memcpy(path + base, e->d_name, n);
            path[base + n] = 0;
            found = true;
            break;
        }
    }
    closedir(d);
    if (found)
        *len = base + n;
    return found;
}

}  // namespace

APIRET resolveHostPath(const char *os2Path, char *out, size_t cbOut)
{
    if (!os2Path || !*os2Path)
        return ERROR_FILE_NOT_FOUND;
    const char *p = os2Path;
    size_t len = 0;
    if (cbOut < 2)
        return ERROR_FILENAME_EXCED_RANGE;
    bool hasDrive = p[0] && p[1] == ':' && isalnumAscii(p[0]);
    if (hasDrive) {
        // Drive C: is the host's root; the other drives have no host directory yet.
        if (upperAscii(p[0]) != 'C')
            return ERROR_INVALID_DRIVE;
        p += 2;
    }
    if (isSep(*p)) {
        out[0] = '/';
        out[1] = 0;
        len = 1;
        while (isSep(*p))
            ++p;
    } else {
        if (!getcwd(out, cbOut))
            return ERROR_FILENAME_EXCED_RANGE;
        len = strlen(out);
    }
    bool tooLong = false;
    while (*p) {
        const char *q = p;
        while (*q && !isSep(*q))
            ++q;
        size_t n = size_t(q - p);
        while (isSep(*q))
            ++q;
        bool last = *q == 0;
        if (n == 1 && p[0] == '.') {
            // stays
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (len > 1 && out[len - 1] != '/')
                --len;
            if (len > 1)
                --len;
            out[len] = 0;
        } else if (!appendComponent(out, &len, cbOut, p, n, &tooLong)) {
            if (tooLong)
                return ERROR_FILENAME_EXCED_RANGE;
            return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        }
        p = q;
    }
    return NO_ERROR;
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
    size_t n = strlen(src);
    if (n + 3 > cbOut)
        return false;
    out[0] = 'C';
    out[1] = ':';
    for (size_t i = 0; i <= n; ++i)
        out[2 + i] = src[i] == '/' ? '\\' : src[i];
    return true;
}

bool appendHostDirList(const char *os2List, char *out, size_t cbOut)
{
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
