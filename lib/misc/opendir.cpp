// opendir and closedir: a directory stream is a snapshot of the directory,
// read whole through the thread's directory search into a list of nodes,
// each node and its name in one block of the high-memory heap.
#include <dirent.h>
#include <errno.h>
#include <io.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/findfirst.h>
#include <PellanLIBC/logging.h>

#include "misc/fnlwr.h"

static_assert(sizeof(struct dirent) == 280 && __builtin_offsetof(struct dirent, d_size) == 272);
static_assert(sizeof(DIR) == 296 && __builtin_offsetof(DIR, dd_loc) == 4 &&
              __builtin_offsetof(DIR, dd_contents) == 8 && __builtin_offsetof(DIR, dd_cp) == 12 &&
              __builtin_offsetof(DIR, dd_dirent) == 16);
static_assert(sizeof(struct _dircontents) == 32 && __builtin_offsetof(struct _dircontents, _d_entry) == 4 &&
              __builtin_offsetof(struct _dircontents, _d_size) == 8 &&
              __builtin_offsetof(struct _dircontents, _d_time) == 16 &&
              __builtin_offsetof(struct _dircontents, _d_date) == 18 &&
              __builtin_offsetof(struct _dircontents, _d_attr) == 20 &&
              __builtin_offsetof(struct _dircontents, _d_ino) == 24);

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;
constexpr size_t kMaxName = 260;
constexpr int kEveryEntry = 0x16;  // hidden, system and directories besides normal files

void freeList(struct _dircontents *p)
{
    while (p) {
        struct _dircontents *pNext = p->_d_next;
        free(p);
        p = pNext;
    }
}

// A node for the entry found, its name lower-cased when fLower says so.
struct _dircontents *nodeOf(const struct _find &Found, bool fLower)
{
    size_t cchName = strlen(Found.szName);
    auto *p = static_cast<struct _dircontents *>(_hmalloc(sizeof(struct _dircontents) + cchName + 1));
    if (!p)
        return nullptr;
    p->_d_next = nullptr;
    p->_d_entry = reinterpret_cast<char *>(p + 1);
    memcpy(p->_d_entry, Found.szName, cchName + 1);
    if (fLower)
        strlwr(p->_d_entry);
    p->_d_size = Found.cbFile;
    p->_d_time = Found.time;
    p->_d_date = Found.date;
    p->_d_attr = Found.attr;
    p->_d_ino = Found.ino;
    return p;
}

// Lists the directory of the pattern into the stream: 0, or an errno. A
// directory without any entry gives an empty list; a search that fails
// otherwise, at its start or on the way, fails the listing.
int list(DIR *pDir, const char *pszPattern, const char *pszDir)
{
    struct _find Found;
    if (__findfirst(pszPattern, kEveryEntry, &Found) != 0)
        return errno == ENOENT ? 0 : errno;
    bool fLower = corvx0::namesAreUpperCaseOnly(pszDir);
    struct _dircontents **ppTail = &pDir->dd_contents;
    do {
        struct _dircontents *p = nodeOf(Found, fLower);
        if (!p) {
            while (__findnext(&Found) == 0)
                ;   // ends the thread's search
            return ENOMEM;
        }
        *ppTail = p;
        ppTail = &p->_d_next;
    } while (__findnext(&Found) == 0);
    return errno == ENOENT ? 0 : errno;
}

}  // namespace

DIR *opendir(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<NULL>");
    int iSavedErrno = errno;
    if (!pszPath) {
        errno = EFAULT;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - no name\n");
        return nullptr;
    }
    size_t cch = strlen(pszPath);
    if (cch > kMaxName) {
        errno = ENAMETOOLONG;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - name of %u characters\n", unsigned(cch));
        return nullptr;
    }

    // A name that ends in a separator (a root such as "c:/" or "c:") is
    // examined as its "." and searched as its "*.*"; any other as "\*.*".
    char szPattern[kMaxName + sizeof("\\*.*")];
    memcpy(szPattern, pszPath, cch + 1);
    bool fSeparator = _trslash(szPattern, cch, 0) != 0;
    if (fSeparator)
        memcpy(szPattern + cch, ".", 2);
    struct stat st;
    if (stat(szPattern, &st) != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - stat errno=%d\n", errno);
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - not a directory\n");
        return nullptr;
    }
    auto *pDir = static_cast<DIR *>(malloc(sizeof(DIR)));
    if (!pDir) {
        errno = ENOMEM;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - no memory\n");
        return nullptr;
    }
    pDir->dd_id = 0;
    pDir->dd_loc = 0;
    pDir->dd_contents = nullptr;
    pDir->dd_cp = nullptr;
    memcpy(szPattern + cch, fSeparator ? "*.*" : "\\*.*", fSeparator ? 4 : 5);
    if (int iErrno = list(pDir, szPattern, pszPath); iErrno != 0) {
        freeList(pDir->dd_contents);
        free(pDir);
        errno = iErrno;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - search errno=%d\n", iErrno);
        return nullptr;
    }
    pDir->dd_cp = pDir->dd_contents;
    errno = iSavedErrno;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %p\n", pDir);
    return pDir;
}

int closedir(DIR *pDir)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pDir=%p\n", pDir);
    if (pDir) {
        freeList(pDir->dd_contents);
        free(pDir);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}
