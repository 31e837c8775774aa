// The BSD template functions: the trailing X's of a template (before a
// suffix) become random characters of a 62-character alphabet; a name
// that exists steps them like an odometer until a free one is found or
// every combination was tried.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kachAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr unsigned kcAlphabet = sizeof(kachAlphabet) - 1;

// The folder part of the template before pchFrom exists and is a folder.
bool folderExists(char *pszPath, char *pchFrom)
{
    char *pchSlash = nullptr;
    for (char *pch = pszPath; pch < pchFrom; pch++)
        if (*pch == '/')
            pchSlash = pch;
    if (!pchSlash)
        return true;
    *pchSlash = '\0';
    struct stat st;
    int rc = stat(pszPath, &st);
    *pchSlash = '/';
    if (rc != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Steps the replaced characters from the leftmost one; false when every
// one has run over.
bool stepName(char *pchFirst, char *pchEnd)
{
    for (char *pch = pchFirst; pch < pchEnd; pch++) {
        const char *pchAt = static_cast<const char *>(memchr(kachAlphabet, *pch, kcAlphabet));
        if (pchAt && pchAt[1]) {
            *pch = pchAt[1];
            return true;
        }
        *pch = kachAlphabet[0];
    }
    return false;
}

// With pfd a file is made and opened, with fDirectory a folder is made,
// else the name is only tested.
int gettemp(char *path, int *pfd, bool fDirectory, int slen)
{
    size_t cch = strlen(path);
    if ((pfd && fDirectory) || slen < 0 || size_t(slen) > cch) {
        errno = EINVAL;
        return 0;
    }
    char *pchEnd = path + cch - slen;
    char *pchFirst = pchEnd;
    while (pchFirst > path && pchFirst[-1] == 'X')
        *--pchFirst = kachAlphabet[arc4random() % kcAlphabet];
    if ((pfd || fDirectory) && !folderExists(path, pchFirst))
        return 0;
    for (;;) {
        if (pfd) {
            int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                *pfd = fd;
                return 1;
            }
            if (errno != EEXIST)
                return 0;
        } else if (fDirectory) {
            if (mkdir(path, 0700) == 0)
                return 1;
            if (errno != EEXIST)
                return 0;
        } else {
            struct stat st;
            if (lstat(path, &st) != 0)
                return errno == ENOENT ? 1 : 0;
        }
        if (!stepName(pchFirst, pchEnd)) {
            errno = EEXIST;
            return 0;
        }
    }
}

}  // namespace

extern "C" {

int mkstemp(char *path)
{
    int fd;
    return gettemp(path, &fd, false, 0) ? fd : -1;
}

int mkstemps(char *path, int slen)
{
    int fd;
    return gettemp(path, &fd, false, slen) ? fd : -1;
}

char *mkdtemp(char *path)
{
    return gettemp(path, nullptr, true, 0) ? path : nullptr;
}

char *mktemp(char *path)
{
    return gettemp(path, nullptr, false, 0) ? path : nullptr;
}

char *_mktemp(char *path)
{
    return mktemp(path);
}

}  // extern "C"
