// Directory descriptors: a descriptor-table entry of kind F_DIR holding an
// open directory search and a low-memory buffer of its results, read as
// 280-byte dirent records. Spawned children and forked children start the
// search again from the first entry.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fhdir.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

// Opening a directory starts an OS/2 search in a scratch handle first, and only when that succeeds
// does the descriptor table get an entry, which then owns the search, the result buffer and a copy
// of the path. Reads through the descriptor and the direct entry call meet in one routine, which
// turns buffered search records into dirents and asks the system for more when the buffer runs
// dry. The records in the buffer, the cursor into it and the count of unread ones belong together
// and change together. Closing ends the search before the memory is freed.
static_assert(sizeof(struct dirent) == 280 && __builtin_offsetof(struct dirent, d_name) == 8 &&
              __builtin_offsetof(struct dirent, d_attr) == 265 && __builtin_offsetof(struct dirent, d_size) == 272);

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
// Marks a handle with no open search: dirClose then has nothing to end, and a read stops once the
// buffered records are used up.
constexpr unsigned long kNoSearch = ~0UL;
// DosFindFirst leaves out directories, hidden and system entries unless their bits are given, so
// all are named here; ordinary files match as well.
constexpr ULONG kAttributes = FILE_ARCHIVED | FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;
// 0xF800 is 63488 bytes, just below 64 KB. The small size is the fallback for when low memory
// cannot supply the big one.
constexpr unsigned kBigBuffer = 0xF800, kSmallBuffer = 4096;

int dirClose(__LIBC_PFH pFH, int fh);
int dirRead(__LIBC_PFH pFH, int fh, void *pvBuf, size_t cbRead, size_t *pcbRead);
int dirWrite(__LIBC_PFH, int, const void *, size_t, size_t *) { return -EOPNOTSUPP; }
int dirDuplicate(__LIBC_PFH, int, int *) { return -EOPNOTSUPP; }
// As in the two stubs below, *prc is set to -1 along with the negative errno, so a caller looking
// at either sees the failure.
int dirFileControl(__LIBC_PFH, int, int, int, int *prc)
{
    *prc = -1;
    return -EOPNOTSUPP;
}
int dirIOControl(__LIBC_PFH, int, unsigned long, char *, int *prc)
{
    *prc = -1;
    return -EOPNOTSUPP;
}
int dirSelect(int, void *, void *, void *, void *, int *prc)
{
    *prc = -1;
    return -EOPNOTSUPP;
}
int dirForkChild(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation);

// The address of this table also identifies the kind of an entry: __libc_Back_ioDirGetEntries
// compares pOps with it before treating a handle as a directory.
const __libc_FileHandleOperations gDirOps = {
    enmFH_Directory, dirClose, dirRead, dirWrite, dirDuplicate, dirFileControl, dirIOControl, dirSelect, nullptr,
    dirForkChild,
};

bool isSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

// How many records to ask of one search call, by an assumed size per record: the big buffer gives
// 63488 / 297 = 213 at the EASIZEL level and 63488 / 40 = 1587 at the other, the small one 13 and
// 102.
ULONG recordCount(unsigned fType, unsigned cbBuf)
{
    return cbBuf / (fType == FIL_QUERYEASIZEL ? 297 : 40);
}

// The pattern of a directory's entries: the path and "*", with a slash
// between unless the path ends in one. False when it would not fit.
bool patternOf(const char *pszNativePath, char *pszPattern, size_t cbPattern)
{
    size_t cch = strlen(pszNativePath);
    bool fSep = cch && isSeparator(pszNativePath[cch - 1]);
    if (cch + !fSep + 2 > cbPattern)
        return false;
    memcpy(pszPattern, pszNativePath, cch);
    if (!fSep)
        pszPattern[cch++] = '/';
    pszPattern[cch++] = '*';
    pszPattern[cch] = '\0';
    return true;
}

// Starts the search of pszNativePath into the handle's buffer.
APIRET startSearch(__LIBC_PFHDIR pFHDir, const char *pszNativePath)
{
    char szPattern[520];
    if (!patternOf(pszNativePath, szPattern, sizeof(szPattern)))
        return ERROR_FILENAME_EXCED_RANGE;
    HDIR hDir = HDIR_CREATE;
    ULONG cFound = recordCount(pFHDir->fType, pFHDir->cbBuf);
    memset(pFHDir->uBuf, 0, pFHDir->cbBuf);
    // The handle is put into the state of an empty, unopened search first, so a failing
    // DosFindFirst leaves neither a stale search handle nor a stale count behind.
    pFHDir->hDir = kNoSearch;
    pFHDir->uCur = pFHDir->uBuf;
    pFHDir->cFiles = 0;
    // cFound goes in as the most records wanted and comes back as the number stored in the buffer.
    APIRET rc = DosFindFirst(szPattern, &hDir, kAttributes, pFHDir->uBuf, pFHDir->cbBuf, &cFound, pFHDir->fType);
    if (rc == NO_ERROR) {
        pFHDir->hDir = hDir;
        pFHDir->cFiles = cFound;
        pFHDir->uCurEntry = 0;
    }
    return rc;
}

// Opens the search and registers the entry at fh (-1: a new number).
int dirOpen(const char *pszNativePath, unsigned fLibc, int fh, __LIBC_PFHDIR *ppFHDir)
{
    __LIBC_ASSERTM(kGroup, (fLibc & (O_BINARY | __LIBC_FH_TYPEMASK)) == (O_BINARY | F_DIR),
                   "(fLibc & (O_BINARY | __LIBC_FH_TYPEMASK)) == (O_BINARY | F_DIR)\n");
    unsigned cbBuf = kBigBuffer;
    char *pchBuf = static_cast<char *>(_lmalloc(cbBuf));
    if (!pchBuf) {
        cbBuf = kSmallBuffer;
        if (!(pchBuf = static_cast<char *>(_lmalloc(cbBuf))))
            return -ENOMEM;
    }
    char *pszPath = _hstrdup(pszNativePath);
    if (!pszPath) {
        free(pchBuf);
        return -ENOMEM;
    }
    // The search runs in this temporary handle, so a path that cannot be searched never takes up a
    // descriptor number. The first batch of records it fetches is handed over to the real entry
    // below.
    __LIBC_FHDIR Probe;
    memset(&Probe, 0, sizeof(Probe));
    Probe.fType = __libc_gfHaveLFS ? FIL_QUERYEASIZEL : FIL_QUERYEASIZE;
    Probe.uBuf = pchBuf;
    Probe.cbBuf = cbBuf;
    APIRET rcOS2 = startSearch(&Probe, pszNativePath);
    int rc = rcOS2 == ERROR_FILENAME_EXCED_RANGE ? -ENAMETOOLONG : rcOS2 ? -__libc_native2errno(rcOS2) : 0;
    if (rc == 0) {
        __LIBC_PFH pFH;
        int fhNew = fh;
        rc = __libc_FHAllocate(fh, fLibc, sizeof(__LIBC_FHDIR), &gDirOps, &pFH, &fhNew);
        if (rc == 0) {
            auto *pFHDir = reinterpret_cast<__LIBC_PFHDIR>(pFH);
            pFHDir->Core.pszNativePath = pszPath;
            pFHDir->hDir = Probe.hDir;
            pFHDir->fInUnixTree = 0;
            pFHDir->fType = Probe.fType;
            pFHDir->uBuf = pchBuf;
            pFHDir->uCur = pchBuf;
            pFHDir->cFiles = Probe.cFiles;
            pFHDir->cbBuf = cbBuf;
            pFHDir->uCurEntry = 0;
            *ppFHDir = pFHDir;
            return fhNew;
        }
        // No entry exists to own the search, so it has to be ended here. A positive rc is an OS/2
        // error and is converted; a negative one is already an errno.
        DosFindClose(Probe.hDir);
        rc = rc > 0 ? -__libc_native2errno(unsigned(rc)) : rc;
    }
    free(pszPath);
    free(pchBuf);
    return rc;
}

// The number a directory record's entry has in stat: its INO attribute
// where it has Unix attributes, else the one derived from the path.
unsigned filenoOf(const char *pszPath, ULONG cbList)
{
    // Entries whose attribute list is 15 bytes or shorter skip the attribute read and go straight
    // to the number derived from the path.
    if (cbList > 15) {
        // A device other than 0 spares the reader working one out; the
        // number it still derives from the path when the INO is missing.
        struct stat st;
        memset(&st, 0, sizeof(st));
        st.st_dev = 1;
        if (__libc_back_fsUnixAttribsGet(-1, pszPath, &st) == 0)
            return unsigned(st.st_ino);
    }
    ino_t Inode;
    __libc_back_fsPathCalcInodeAndDev(pszPath, &Inode);
    return unsigned(Inode);
}

// What a search record of either level holds.
template <class Record>
void fill(const Record *p, struct dirent *pDirEnt, ULONG *pcbList, ULONG *poNext)
{
    pDirEnt->d_type = p->attrFile & FILE_DIRECTORY ? DT_DIR : DT_REG;
    pDirEnt->d_namlen = p->cchName;
    memcpy(pDirEnt->d_name, p->achName, p->cchName);
    pDirEnt->d_name[p->cchName] = '\0';
    *pcbList = p->cbList;
    *poNext = p->oNextEntryOffset;
}

int dirClose(__LIBC_PFH pFH, int)
{
    auto *pFHDir = reinterpret_cast<__LIBC_PFHDIR>(pFH);
    if (pFHDir->hDir != kNoSearch) {
        APIRET rc = DosFindClose(pFHDir->hDir);
        __LIBC_ASSERTM(kGroup, rc == NO_ERROR, "DosFindClose(%lx) -> %d\n", pFHDir->hDir, int(rc));
        // The mark and the null pointers below keep a second close from ending the search or
        // freeing the memory twice.
        pFHDir->hDir = kNoSearch;
    }
    free(pFHDir->uBuf);
    pFHDir->uBuf = pFHDir->uCur = nullptr;
    free(pFHDir->Core.pszNativePath);
    pFHDir->Core.pszNativePath = nullptr;
    return 0;
}

// Delivers whole records only: a request for 600 bytes yields at most two, 560 bytes. At the end
// of the directory it succeeds with *pcbRead 0; on an error *pcbRead is left alone.
int dirRead(__LIBC_PFH pFH, int, void *pvBuf, size_t cbRead, size_t *pcbRead)
{
    if (cbRead < sizeof(struct dirent))
        return -EOVERFLOW;
    int cb = __libc_back_dirGetEntries(reinterpret_cast<__LIBC_PFHDIR>(pFH), pvBuf, cbRead);
    if (cb < 0)
        return cb;
    *pcbRead = size_t(cb);
    return 0;
}

int dirForkChild(__LIBC_PFH pFH, int, void *, int enmOperation)
{
    // The other fork operations need no work from a directory handle.
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    auto *pFHDir = reinterpret_cast<__LIBC_PFHDIR>(pFH);
    if (!pFHDir->Core.pszNativePath || strlen(pFHDir->Core.pszNativePath) > 260)
        return -ENOMEM;
    // The search handle copied from the parent is dropped without DosFindClose, and a new search
    // fills the buffer the entry already points to.
    pFHDir->hDir = kNoSearch;
    APIRET rc = startSearch(pFHDir, pFHDir->Core.pszNativePath);
    return rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
}

}  // namespace

extern "C" int __libc_Back_dirOpenNative(char *pszNativePath, int fInUnixTree, unsigned fLibc, const struct stat *pStat)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszNativePath=%s fInUnixTree=%d fLibc=%#x\n",
                                   pszNativePath, fInUnixTree, fLibc);
    int rc;
    // The order of the tests decides which error wins: a path that is no directory gives ENOTDIR
    // whatever the flags. O_CREAT without O_EXCL passes, since the directory exists.
    if (!S_ISDIR(pStat->st_mode))
        rc = -ENOTDIR;
    else if ((fLibc & O_ACCMODE) != O_RDONLY)
        rc = -EISDIR;
    else if ((fLibc & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        rc = -EEXIST;
    else if (fLibc & (O_TRUNC | O_APPEND))
        rc = -EPERM;
    else if (fLibc & O_SIZE)
        rc = -EINVAL;
    else {
        __LIBC_PFHDIR pFHDir = nullptr;
        // Clears the top byte of the flags and O_TEXT, then adds the two bits dirOpen asserts. -1
        // asks for a new number.
        rc = dirOpen(pszNativePath, (fLibc & 0x00FFFFFF & ~unsigned(O_TEXT)) | F_DIR | O_BINARY, -1, &pFHDir);
        if (rc >= 0 && (pFHDir->Core.fFlags & O_NOINHERIT)) {
            // Close-on-exec too, and the number's null-device handle stays
            // out of children as well.
            int fh = rc;
            rc = __libc_FHSetFlags(&pFHDir->Core, fh,
                                   pFHDir->Core.fFlags | (unsigned(FD_CLOEXEC) << __LIBC_FH_FDFLAGS_SHIFT));
            if (rc == 0)
                rc = fh;
            else
                __libc_FHClose(fh);
        }
        if (rc >= 0) {
            // Filled in from the caller's stat, as dirOpen knows only the path.
            pFHDir->Core.Inode = pStat->st_ino;
            pFHDir->Core.Dev = pStat->st_dev;
            pFHDir->fInUnixTree = fInUnixTree;
            __libc_LogMsg(uTS, nullptr, kGroup, __func__,
                          "pFHDir=%p:{.hDir=%#lx, .fType=%d, .cFiles=%ld, .cbBuf=%#x} fh=%d\n", pFHDir, pFHDir->hDir,
                          int(pFHDir->fType), long(pFHDir->cFiles), pFHDir->cbBuf, rc);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

// Reopens a directory at the given number fh and returns 0, not the number. fFlags must already
// carry F_DIR and O_BINARY, which dirOpen asserts; a path of 260 or more characters gives
// ENAMETOOLONG.
extern "C" int __libc_back_dirInherit(int fh, const char *pszNativePath, int fInUnixTree, unsigned fFlags,
                                      ino_t Inode, dev_t Dev, unsigned uCurEntry)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d pszNativePath=%s fFlags=%#x uCurEntry=%u\n", fh,
                                   pszNativePath, fFlags, uCurEntry);
    char szPath[260];
    size_t cch = strlen(pszNativePath);
    int rc = -ENAMETOOLONG;
    if (cch < sizeof(szPath)) {
        memcpy(szPath, pszNativePath, cch + 1);
        __LIBC_PFHDIR pFHDir = nullptr;
        rc = dirOpen(szPath, fFlags, fh, &pFHDir);
        if (rc >= 0) {
            pFHDir->Core.Inode = Inode;
            pFHDir->Core.Dev = Dev;
            pFHDir->fInUnixTree = fInUnixTree;
            rc = 0;
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

// Returns the bytes filled, a multiple of 280, 0 at the end of the directory, or a negative errno.
extern "C" int __libc_back_dirGetEntries(__LIBC_PFHDIR pFHDir, void *pvBuf, size_t cbBuf)
{
    // The folder's path and a slash, then each entry's name; "." is the
    // folder itself and ".." its parent.
    char szPath[520];
    size_t cchDir = strlen(pFHDir->Core.pszNativePath);
    memcpy(szPath, pFHDir->Core.pszNativePath, cchDir);
    if (cchDir && !isSeparator(szPath[cchDir - 1]))
        szPath[cchDir++] = '/';
    size_t cchSelf = cchDir, cchParent = 0;
    // Trailing slashes go, except in a root: "C:/a/b/" gives cchSelf 6, "C:/a/b", while "C:/"
    // stays at 3.
    while (cchSelf > 3 && isSeparator(szPath[cchSelf - 1]))
        cchSelf--;
    // Finds the last separator inside the folder's own path. For "C:/a/b" it is at 4, so the
    // parent is "C:/a"; for "C:/a" it is at 2, which becomes 3 below and gives "C:/". The parent
    // of a root is the root itself.
    for (size_t i = 0; i < cchSelf; i++)
        if (isSeparator(szPath[i]))
            cchParent = i;
    if (cchParent < 3)
        cchParent = cchParent + 1;    // the root keeps its slash
    size_t cbFilled = 0;
    while (cbBuf - cbFilled >= sizeof(struct dirent)) {
        // The buffer is used up; only now may it be overwritten by the next batch.
        if (pFHDir->cFiles == 0) {
            if (pFHDir->hDir == kNoSearch)
                break;
            ULONG cFound = recordCount(pFHDir->fType, pFHDir->cbBuf);
            pFHDir->uCur = pFHDir->uBuf;
            APIRET rc = DosFindNext(pFHDir->hDir, pFHDir->uBuf, pFHDir->cbBuf, &cFound);
            if (rc != NO_ERROR) {
                // Records already converted are returned in preference to the error. As cFiles is
                // still 0, the next call asks the system again.
                if (rc != ERROR_NO_MORE_FILES && cbFilled == 0)
                    return -__libc_native2errno(rc);
                break;
            }
            pFHDir->cFiles = cFound;
            __LIBC_ASSERT(kGroup, pFHDir->cFiles);
            if (!pFHDir->cFiles)
                break;
        }
        auto *pDirEnt = reinterpret_cast<struct dirent *>(static_cast<char *>(pvBuf) + cbFilled);
        memset(pDirEnt, 0, sizeof(*pDirEnt));
        pDirEnt->d_reclen = sizeof(struct dirent);
        ULONG cbList, oNext;
        if (pFHDir->fType == FIL_QUERYEASIZEL)
            fill(reinterpret_cast<const FILEFINDBUF4L *>(pFHDir->uCur), pDirEnt, &cbList, &oNext);
        else {
            __LIBC_ASSERT(kGroup, pFHDir->fType == FIL_QUERYEASIZE);
            fill(reinterpret_cast<const FILEFINDBUF4 *>(pFHDir->uCur), pDirEnt, &cbList, &oNext);
        }
        const bool fSelf = !strcmp(pDirEnt->d_name, "."), fParent = !strcmp(pDirEnt->d_name, "..");
        if (fSelf || fParent) {
            size_t cch = fSelf ? cchSelf : cchParent;
            // The path is cut short in place for the lookup and then mended, because later entries
            // append their names to the same folder prefix.
            char chSaved = szPath[cch];
            szPath[cch] = '\0';
            pDirEnt->d_fileno = filenoOf(szPath, cbList);
            szPath[cch] = chSaved;
        } else if (cchDir + pDirEnt->d_namlen < 260) {
            memcpy(szPath + cchDir, pDirEnt->d_name, pDirEnt->d_namlen + 1u);
            pDirEnt->d_fileno = filenoOf(szPath, cbList);
        } else {
            // The full path would reach 260 characters, so no number is looked up and all bits set
            // stands in for it.
            pDirEnt->d_fileno = ~0u;
        }
        // Offsets are relative to the current record, and 0 marks the last one in the buffer; the
        // count is then forced to 0 so that the next round fetches a new batch.
        pFHDir->uCur += oNext;
        pFHDir->cFiles = oNext ? pFHDir->cFiles - 1 : 0;
        cbFilled += sizeof(struct dirent);
    }
    return int(cbFilled);
}

extern "C" int __libc_Back_ioDirGetEntries(int fh, void *pvBuf, size_t cbBuf, off_t *poff)
{
    if (!pvBuf)
        return -EFAULT;
    if (cbBuf < sizeof(struct dirent))
        return -EINVAL;
    __LIBC_PFH pFH;
    // From here on each path must reach __libc_FHUnuse, so the wrong kind of descriptor is
    // reported through rc and not by an early return.
    if (int rc = __libc_FHUse(fh, &pFH); rc != 0)
        return rc;
    int rc = -ENOTDIR;
    if (pFH->pOps == &gDirOps) {
        auto *pFHDir = reinterpret_cast<__LIBC_PFHDIR>(pFH);
        unsigned uPos = pFHDir->uCurEntry;
        rc = __libc_back_dirGetEntries(pFHDir, pvBuf, cbBuf);
        if (rc >= 0 && poff)
            *poff = uPos;
    }
    __libc_FHUnuse(pFH);
    return rc;
}
