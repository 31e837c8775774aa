// Directory searches: DosFindFirst, DosFindNext and DosFindClose. Search
// handles belong to the process (children do not inherit them); each holds
// an open host directory, the pattern of the last component and the entry
// that did not fit into the caller's buffer last time.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "arena.h"
#include "async_events.h"
#include "drives.h"
#include "file_info.h"
#include "hostutil.h"
#include "paths.h"
#include "share_modes.h"

using namespace os2;

namespace {

constexpr ULONG kMaxSearches = 4096;   // handle 1 (HDIR_SYSTEM) and 2 up
constexpr ULONG kMayHave = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

struct Search {
    DIR  *dir;                // opened at the first name the directory must give
    char  hostDir[PATH_MAX];
    size_t cchHostDir;
    char  pattern[CCHMAXPATHCOMP];
    ULONG attr;
    ULONG level;
    int   dotsLeft;           // "." and ".." still to come (2, 1, 0)
    bool  eas;                // the drive keeps extended attributes
    bool  hasPending;
    bool  ended;              // the directory gave its last entry: it is not asked again
    char  pending[CCHMAXPATHCOMP];
    // A pattern without wildcards is tried as it is spelt before the
    // directory is read, and the directory then skips that name: the exact
    // spelling costs one look-up, and only other spellings a scan.
    bool  exactLeft;
    bool  exactTried;
    // The folder as spelt, not looked up yet: the exact name's look-up
    // shows it exists; a scan resolves it first (the folder's OS/2 path).
    bool  dirUnverified;
    APIRET dirRc;             // why the folder could not be read
    uint64_t dev;             // of the last entry read, most likely the next one's too
    uint64_t nextIno;         // the host's inode of the name nextName gave, 0: unknown
    char  os2Dir[CCHMAXPATH + 2];
};

void freeSearch(Search *s)
{
    if (s->dir)
        closedir(s->dir);
    free(s);
}

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
Search *gSearches[kMaxSearches];

class Locked {
public:
    Locked() { pthread_mutex_lock(&gLock); }
    ~Locked() { pthread_mutex_unlock(&gLock); }
};

Search *searchOf(HDIR h) { return h >= 1 && h <= kMaxSearches ? gSearches[h - 1] : nullptr; }

void closeSearch(HDIR h)
{
    Search *s = gSearches[h - 1];
    gSearches[h - 1] = nullptr;
    if (s)
        freeSearch(s);
}

char foldAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// "*" and "?" without regard to case.
bool wildMatch(const char *p, const char *n)
{
    for (; *p; ++p, ++n) {
        if (*p == '*') {
            while (p[1] == '*')
                ++p;
            if (!p[1])
                return true;
            for (const char *t = n; *t; ++t)
                if (wildMatch(p + 1, t))
                    return true;
            return wildMatch(p + 1, n + strlen(n));
        }
        if (!*n || (*p != '?' && foldAscii(*p) != foldAscii(*n)))
            return false;
    }
    return !*n;
}

// As OS/2 matches: "*.*" is every name, and "name.*" takes "name" too.
bool nameMatches(const char *pattern, const char *name)
{
    if (strcmp(pattern, "*.*") == 0 || wildMatch(pattern, name))
        return true;
    size_t n = strlen(pattern);
    if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && !strchr(name, '.')) {
        char shorter[CCHMAXPATHCOMP];
        memcpy(shorter, pattern, n - 2);
        shorter[n - 2] = 0;
        return wildMatch(shorter, name);
    }
    return false;
}

// The characters no OS/2 name holds: the controls and <>|":*?\.
struct CharSet {
    bool has[256];
};
constexpr CharSet unspellableChars()
{
    CharSet set{};
    for (int c = 0; c < 0x20; ++c)
        set.has[c] = true;
    for (const char *p = "<>|\":*?\\"; *p; ++p)
        set.has[static_cast<unsigned char>(*p)] = true;
    return set;
}
constexpr CharSet kUnspellable = unspellableChars();

// Host names OS/2 cannot spell are left out (cch: the name's length).
bool spellable(const char *name, size_t cch)
{
    if (cch >= CCHMAXPATHCOMP)
        return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        if (kUnspellable.has[*p])
            return false;
    return true;
}

bool attributesPass(ULONG attr, ULONG mask)
{
    ULONG mustHave = (mask >> 8) & 0x37;
    return (attr & kMayHave & ~mask) == 0 && (attr & mustHave) == mustHave;
}

size_t copyName(char *name, const char *from)
{
    size_t cch = strlen(from);
    memcpy(name, from, cch + 1);
    return cch;
}

// The next candidate name: the one left over, "." and "..", then the
// directory's entries. Its length, or 0 when there is none.
size_t nextName(Search &s, char *name)
{
    s.nextIno = 0;
    if (s.hasPending) {
        s.hasPending = false;
        return copyName(name, s.pending);
    }
    if (s.dotsLeft) {
        --s.dotsLeft;
        return copyName(name, s.dotsLeft ? "." : "..");
    }
    if (s.exactLeft) {
        s.exactLeft = false;
        if (strcmp(s.pattern, ".") != 0 && strcmp(s.pattern, "..") != 0) {
            s.exactTried = true;
            return copyName(name, s.pattern);
        }
    }
    if (s.ended)
        return 0;
    if (!s.dir) {
        // The folder as spelt, when it is there, is the one the exact name
        // was tried in.
        if (s.dirUnverified && (s.dir = opendir(*s.hostDir ? s.hostDir : "/")))
            s.dirUnverified = false;
        if (s.dirUnverified) {
            s.dirUnverified = false;
            char resolved[PATH_MAX];
            int drive;
            size_t rootLen;
            APIRET rc = resolveHostPathOnDrive(s.os2Dir, resolved, sizeof(resolved), &drive, &rootLen);
            if (rc == NO_ERROR && !hostIsDirectory(resolved))
                rc = ERROR_PATH_NOT_FOUND;
            if (rc != NO_ERROR) {
                s.dirRc = rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
                return 0;
            }
            size_t n = strlen(resolved);
            if (n && resolved[n - 1] == '/')
                resolved[--n] = 0;
            if (strcmp(resolved, s.hostDir) != 0) {
                memcpy(s.hostDir, resolved, n + 1);
                s.cchHostDir = n;
                s.exactTried = false;   // it was tried in a folder that is not there
            }
        }
        if (!s.dir && !(s.dir = opendir(*s.hostDir ? s.hostDir : "/"))) {
            s.dirRc = ERROR_PATH_NOT_FOUND;
            return 0;
        }
    }
    while (struct dirent64 *e = readdir64(s.dir)) {
        const char *d = e->d_name;
        if (d[0] == '.' && (d[1] == 0 || (d[1] == '.' && d[2] == 0)))
            continue;
        if (s.exactTried && strcmp(d, s.pattern) == 0)
            continue;
        size_t cch = strlen(d);
        if (cch >= CCHMAXPATHCOMP)
            continue;   // longer than OS/2 can spell
        memcpy(name, d, cch + 1);
        s.nextIno = e->d_ino;
        return cch;
    }
    // As on OS/2, a search at its end stays there; a name made meanwhile
    // is for the next search.
    s.ended = true;
    return 0;
}

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// Fills records into buf from offset start; returns the count, or an error.
APIRET fill(Search &s, uint8_t *buf, ULONG cbBuf, size_t start, ULONG want, ULONG *found)
{
    const GEA2LIST *names = nullptr;
    if (s.level == FIL_QUERYEASFROMLIST) {
        const EAOP2 *op = reinterpret_cast<const EAOP2 *>(buf);
        names = op->fpGEA2List;
        if (names)
            if (APIRET rc = checkLowBuffer(names, sizeof(ULONG)); rc != NO_ERROR)
                return rc;
    }
    size_t fixed = s.level == FIL_QUERYEASFROMLIST ? 4 + sizeof(FILESTATUS3) : 4 + statusSize(s.level);
    size_t off = start, prev = 0;
    ULONG n = 0;
    char name[CCHMAXPATHCOMP];
    char path[PATH_MAX];
    size_t cchName;
    while (n < want && (cchName = nextName(s, name)) != 0) {
        if (!spellable(name, cchName) || !nameMatches(s.pattern, name))
            continue;
        size_t cchDir = s.cchHostDir;
        if (cchDir + 1 + cchName + 1 > sizeof(path))
            continue;
        memcpy(path, s.hostDir, cchDir);
        path[cchDir] = '/';
        memcpy(path + cchDir + 1, name, cchName + 1);
        if (s.nextIno && s.dev)
            prefetchKept(s.dev, s.nextIno);   // loads while the host reads the status
        FileFacts facts;
        if (factsOf(FileRef{-1, path, s.dir ? dirfd(s.dir) : -1, name}, &facts) != NO_ERROR)
            continue;  // gone meanwhile, or a link to nothing
        s.dev = facts.dev;
        if (!s.eas)
            facts.meta.cbList = kEmptyListSize;
        else if (facts.meta.cbList > kEmptyListSize && !facts.meta.inOverflow) {
            // For a query of its attributes that may follow.
            prefetchKeptList(facts.dev, facts.ino);
            prefetchDenied(facts.dev, facts.ino);
        }
        if (!attributesPass(attributesOf(facts), s.attr))
            continue;
        EaList list;
        FoundNames kept;
        ULONG cbFea = 0, oError = 0;
        if (names) {
            if (s.eas)
                loadEaList(FileRef{-1, path, s.dir ? dirfd(s.dir) : -1, name}, &list, &facts.meta);
            if (easFromListSize(list, names, &cbFea, &oError, &kept) != NO_ERROR)
                return ERROR_EA_LIST_INCONSISTENT;
        } else if (s.level == FIL_QUERYEASFROMLIST) {
            cbFea = 4;
        }
        size_t at = align4(off);
        size_t rec = fixed + cbFea + 1 + cchName + 1;
        if (at + rec > cbBuf) {
            memcpy(s.pending, name, cchName + 1);
            s.hasPending = true;
            if (n == 0)
                return ERROR_BUFFER_OVERFLOW;
            break;
        }
        uint8_t *r = buf + at;
        memset(r, 0, 4);
        fillStatus(s.level == FIL_QUERYEASFROMLIST ? FIL_STANDARD : s.level, facts, r + 4);
        uint8_t *tail = r + fixed;
        if (s.level == FIL_QUERYEASFROMLIST) {
            auto *fea = reinterpret_cast<FEA2LIST *>(tail);
            fea->cbList = cbFea;
            if (names)
                writeEasFromList(list, names, fea, &kept);
            tail += cbFea;
        }
        tail[0] = uint8_t(cchName);
        memcpy(tail + 1, name, cchName + 1);
        if (n) {
            ULONG next = ULONG(at - prev);
            memcpy(buf + prev, &next, 4);
        }
        prev = at;
        off = at + rec;
        ++n;
    }
    *found = n;
    return NO_ERROR;
}

size_t firstEntryOffset(ULONG level) { return level == FIL_QUERYEASFROMLIST ? FIND_EAOP2_FIRST_ENTRY : 0; }

APIRET findMore(Search &s, PVOID pfindbuf, ULONG cbBuf, PULONG pcount)
{
    ULONG found = 0;
    APIRET rc = fill(s, static_cast<uint8_t *>(pfindbuf), cbBuf, firstEntryOffset(s.level), *pcount, &found);
    if (rc != NO_ERROR)
        return rc;
    *pcount = found;
    return found ? NO_ERROR : ERROR_NO_MORE_FILES;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                                    PULONG pcFileNames, ULONG ulInfoLevel)
{
    os2::PlatformCall call;
    if (!pszFileSpec || !phdir || !pfindbuf || !pcFileNames || *pcFileNames == 0)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszFileSpec); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(pfindbuf, cbBuf); rc != NO_ERROR)
        return rc;
    if (ulInfoLevel != FIL_QUERYEASFROMLIST && statusSize(ulInfoLevel) == 0)
        return ERROR_INVALID_LEVEL;
    if (ulInfoLevel == FIL_QUERYEASFROMLIST && cbBuf < FIND_EAOP2_FIRST_ENTRY)
        return ERROR_BUFFER_OVERFLOW;
    if (flAttribute & ~ULONG(0x3737))
        return ERROR_INVALID_PARAMETER;

    // The directory part, resolved; the last component is the pattern.
    size_t len = strlen(pszFileSpec);
    const char *last = pszFileSpec + len;
    while (last > pszFileSpec && last[-1] != '\\' && last[-1] != '/' && !(last - pszFileSpec == 2 && last[-1] == ':'))
        --last;
    if (!*last || strlen(last) >= CCHMAXPATHCOMP)
        return *last ? ERROR_FILENAME_EXCED_RANGE : ERROR_FILE_NOT_FOUND;
    char dirPart[CCHMAXPATH + 2];
    size_t cbDir = size_t(last - pszFileSpec);
    if (cbDir >= sizeof(dirPart))
        return ERROR_FILENAME_EXCED_RANGE;
    memcpy(dirPart, pszFileSpec, cbDir);
    dirPart[cbDir] = 0;
    if (cbDir == 0)
        strcpy(dirPart, ".");
    // The buffers are filled before they are read; only the rest is set.
    auto *s = static_cast<Search *>(malloc(sizeof(Search)));
    if (!s)
        return ERROR_NOT_ENOUGH_MEMORY;
    s->dir = nullptr;
    s->hostDir[0] = s->pattern[0] = s->pending[0] = s->os2Dir[0] = 0;
    s->cchHostDir = 0;
    s->attr = s->level = 0;
    s->dotsLeft = 0;
    s->eas = s->hasPending = s->ended = s->exactLeft = s->exactTried = s->dirUnverified = false;
    s->dirRc = NO_ERROR;
    s->dev = s->nextIno = 0;
    int drive;
    size_t rootLen;
    APIRET rc = NO_ERROR;
    s->exactLeft = !strpbrk(last, "*?");
    if (s->exactLeft && strcmp(last, ".") != 0 && strcmp(last, "..") != 0 &&
        exactHostPathOnDrive(dirPart, s->hostDir, sizeof(s->hostDir), &drive, &rootLen)) {
        s->dirUnverified = true;
        memcpy(s->os2Dir, dirPart, strlen(dirPart) + 1);
    } else {
        rc = resolveHostPathOnDrive(dirPart, s->hostDir, sizeof(s->hostDir), &drive, &rootLen);
        if (rc == NO_ERROR && !hostIsDirectory(s->hostDir))
            rc = ERROR_PATH_NOT_FOUND;
    }
    if (rc != NO_ERROR) {
        free(s);
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    }
    size_t n = strlen(s->hostDir);
    if (n && s->hostDir[n - 1] == '/')
        s->hostDir[--n] = 0;  // the host's root
    s->cchHostDir = n;
    memcpy(s->pattern, last, strlen(last) + 1);     // shorter than CCHMAXPATHCOMP, checked above
    s->attr = flAttribute;
    s->level = ulInfoLevel;
    s->dotsLeft = n > rootLen ? 2 : 0;  // none at a drive's root
    s->eas = driveKeepsEasByNumber(drive);
    if (!s->exactLeft && !(s->dir = opendir(n ? s->hostDir : "/"))) {
        free(s);
        return ERROR_PATH_NOT_FOUND;
    }

    Locked lock;
    HDIR h = *phdir;
    if (h == HDIR_CREATE) {
        h = 0;
        for (ULONG i = 1; i < kMaxSearches && !h; ++i)
            if (!gSearches[i])
                h = i + 1;
        if (!h) {
            freeSearch(s);
            return ERROR_NO_MORE_SEARCH_HANDLES;
        }
    } else if (h != HDIR_SYSTEM && !searchOf(h)) {
        freeSearch(s);
        return ERROR_INVALID_HANDLE;
    }
    rc = findMore(*s, pfindbuf, cbBuf, pcFileNames);
    if (rc == ERROR_NO_MORE_FILES && s->dirRc != NO_ERROR)
        rc = s->dirRc;
    if (rc != NO_ERROR && rc != ERROR_BUFFER_OVERFLOW) {
        freeSearch(s);
        if (*phdir != HDIR_CREATE)
            closeSearch(h);
        return rc;
    }
    if (h <= kMaxSearches && gSearches[h - 1])
        closeSearch(h);  // a handle given again starts a new search
    gSearches[h - 1] = s;
    *phdir = h;
    return rc;
}

OS2API APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames)
{
    os2::PlatformCall call;
    if (!pfindbuf || !pcFilenames || *pcFilenames == 0)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pfindbuf, cbfindbuf); rc != NO_ERROR)
        return rc;
    Locked lock;
    Search *s = searchOf(hDir);
    if (!s)
        return ERROR_INVALID_HANDLE;
    if (s->level == FIL_QUERYEASFROMLIST && cbfindbuf < FIND_EAOP2_FIRST_ENTRY)
        return ERROR_BUFFER_OVERFLOW;
    return findMore(*s, pfindbuf, cbfindbuf, pcFilenames);
}

OS2API APIRET APIENTRY DosFindClose(HDIR hDir)
{
    os2::PlatformCall call;
    Locked lock;
    if (!searchOf(hDir))
        return ERROR_INVALID_HANDLE;
    closeSearch(hDir);
    return NO_ERROR;
}

}  // extern "C"
