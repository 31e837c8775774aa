// _dt_read and _dt_free: the entries of a directory that match a mask,
// optionally with every subdirectory, as a tree of nodes. The thread has
// one directory search, so a level's search ends before its
// subdirectories are read.
#include <errno.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/dirtree.h>
#include <time.h>
#include <PellanLIBC/findfirst.h>
#include <PellanLIBC/logging.h>

#include "misc/fnlwr.h"

static_assert(sizeof(struct _dt_node) == 32 && __builtin_offsetof(struct _dt_node, size) == 12 &&
              __builtin_offsetof(struct _dt_node, user) == 20 && __builtin_offsetof(struct _dt_node, mtime) == 24 &&
              __builtin_offsetof(struct _dt_node, attr) == 28);

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
constexpr size_t kPath = 260;
constexpr unsigned char kAttrDirectory = 0x10;
constexpr int kWithDirectories = 0x16;      // hidden, system and directories
constexpr int kFilesOnly = 0x06;            // hidden and system
const char kEverything[] = "*.*";

bool isDots(const char *psz)
{
    return psz[0] == '.' && (!psz[1] || (psz[1] == '.' && !psz[2]));
}

// Which entries of a search become nodes.
enum class Take { Everything, NoDirectories, DirectoriesOnly };

// The read of a tree: the path of the level being read in szPath.
struct Reader {
    const char *pszMask;
    bool fSecondSearch;     // the mask is not "*.*": directories come from a search of their own
    bool fNoDots, fSubdirs, fLower;
    char szPath[kPath];

    int level(size_t cchPrefix, struct _dt_node **ppList);
    int search(size_t cchPrefix, const char *pszPattern, int fAttr, Take take, struct _dt_node **&ppTail);
    int subdirectories(size_t cchPrefix, struct _dt_node *pList);
    int nodeOf(const struct _find &Found, struct _dt_node **ppNode);
};

// A file's DOS date and time: local seconds (the fields taken as they
// stand), then UTC.
time_t timeOf(const struct _find &Found)
{
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    tm.tm_sec = (Found.time & 0x1f) * 2;
    tm.tm_min = (Found.time >> 5) & 0x3f;
    tm.tm_hour = Found.time >> 11;
    tm.tm_mday = Found.date & 0x1f;
    tm.tm_mon = ((Found.date >> 5) & 0x0f) - 1;
    tm.tm_year = (Found.date >> 9) + 80;
    tm.tm_isdst = -1;
    time_t t = time_t(_mktime(&tm));
    _loc2gmt(&t, -1);
    return t;
}

int Reader::nodeOf(const struct _find &Found, struct _dt_node **ppNode)
{
    auto *p = static_cast<struct _dt_node *>(malloc(sizeof(struct _dt_node)));
    char *pszName = strdup(Found.szName);
    if (!p || !pszName) {
        free(p);
        free(pszName);
        return ENOMEM;
    }
    if (fLower)
        strlwr(pszName);
    p->next = nullptr;
    p->sub = nullptr;
    p->name = pszName;
    p->size = Found.cbFile;
    p->user = 0;
    p->mtime = timeOf(Found);
    p->attr = Found.attr;
    *ppNode = p;
    return 0;
}

// One search of the level below the prefix, its matches appended at
// ppTail: 0, or an errno. Only "no more entries" ends a search well.
int Reader::search(size_t cchPrefix, const char *pszPattern, int fAttr, Take take, struct _dt_node **&ppTail)
{
    size_t cchPattern = strlen(pszPattern);
    if (cchPrefix + cchPattern >= kPath)
        return ENAMETOOLONG;
    memcpy(szPath + cchPrefix, pszPattern, cchPattern + 1);
    struct _find Found;
    int rc = __findfirst(szPath, fAttr, &Found);
    for (; rc == 0; rc = __findnext(&Found)) {
        bool fDirectory = Found.attr & kAttrDirectory;
        if ((take == Take::NoDirectories && fDirectory) || (take == Take::DirectoriesOnly && !fDirectory))
            continue;
        if (fNoDots && isDots(Found.szName))
            continue;
        if (int iErrno = nodeOf(Found, ppTail); iErrno != 0) {
            while (__findnext(&Found) == 0)
                ;   // ends the thread's search
            return iErrno;
        }
        ppTail = &(*ppTail)->next;
    }
    return errno == ENOENT ? 0 : errno;
}

// The level below the prefix (cchPrefix characters of szPath) into
// *ppList, then its subdirectories.
int Reader::level(size_t cchPrefix, struct _dt_node **ppList)
{
    struct _dt_node **ppTail = ppList;
    int iErrno = fSecondSearch ? search(cchPrefix, pszMask, kFilesOnly, Take::NoDirectories, ppTail)
                               : search(cchPrefix, pszMask, kWithDirectories, Take::Everything, ppTail);
    if (!iErrno && fSecondSearch)
        iErrno = search(cchPrefix, kEverything, kWithDirectories, Take::DirectoriesOnly, ppTail);
    return iErrno ? iErrno : subdirectories(cchPrefix, *ppList);
}

// With fSubdirs, every directory of the list but "." and ".." read into its
// node's sub, its name and '/' appended to the prefix.
int Reader::subdirectories(size_t cchPrefix, struct _dt_node *pList)
{
    if (!fSubdirs)
        return 0;
    for (struct _dt_node *p = pList; p; p = p->next) {
        if (!(p->attr & kAttrDirectory) || isDots(p->name))
            continue;
        size_t cchName = strlen(p->name);
        if (cchPrefix + cchName + 1 >= kPath)
            return ENAMETOOLONG;
        memcpy(szPath + cchPrefix, p->name, cchName);
        szPath[cchPrefix + cchName] = '/';
        if (int iErrno = level(cchPrefix + cchName + 1, &p->sub))
            return iErrno;
    }
    return 0;
}

void freeList(struct _dt_node *p)
{
    while (p) {
        struct _dt_node *pNext = p->next;
        freeList(p->sub);
        free(p->name);
        free(p);
        p = pNext;
    }
}

}  // namespace

struct _dt_tree *_dt_read(const char *pszDir, const char *pszMask, int fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszDir=%s pszMask=%s fFlags=%#x\n",
                                   pszDir ? pszDir : "<NULL>", pszMask ? pszMask : "<NULL>", fFlags);
    int iSavedErrno = errno;
    if (!pszDir || !pszMask) {
        errno = EINVAL;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - no directory or mask\n");
        return nullptr;
    }
    static bool s_fZoneLoaded;
    if (!s_fZoneLoaded) {
        tzset();
        s_fZoneLoaded = true;
    }
    size_t cchDir = strlen(pszDir);
    if (cchDir > kPath) {
        errno = ENAMETOOLONG;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - directory of %u characters\n", unsigned(cchDir));
        return nullptr;
    }
    auto *pTree = static_cast<struct _dt_tree *>(malloc(sizeof(struct _dt_tree)));
    if (!pTree) {
        errno = ENOMEM;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - no memory\n");
        return nullptr;
    }
    pTree->tree = nullptr;
    pTree->strings = nullptr;
    Reader r;
    r.pszMask = pszMask;
    r.fSecondSearch = strcmp(pszMask, kEverything) != 0 && strcmp(pszMask, "*") != 0;
    r.fNoDots = fFlags & _DT_NODOTS;
    r.fSubdirs = fFlags & _DT_SUBDIRS;
    r.fLower = corvx0::namesAreUpperCaseOnly(pszDir);

    // A directory that does not end in a separator gets a '/'.
    int iErrno = 0;
    size_t cchPrefix = cchDir;
    memcpy(r.szPath, pszDir, cchDir);
    if (cchDir && !_trslash(pszDir, cchDir, 0)) {
        if (cchDir + 1 >= kPath)
            iErrno = ENAMETOOLONG;
        else
            r.szPath[cchPrefix++] = '/';
    }
    if (!iErrno)
        iErrno = r.level(cchPrefix, &pTree->tree);
    if (iErrno) {
        _dt_free(pTree);
        errno = iErrno;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL errno=%d\n", iErrno);
        return nullptr;
    }
    errno = iSavedErrno;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %p\n", pTree);
    return pTree;
}

void _dt_free(struct _dt_tree *pTree)
{
    if (!pTree)
        return;
    free(pTree->strings);
    freeList(pTree->tree);
    free(pTree);
}
