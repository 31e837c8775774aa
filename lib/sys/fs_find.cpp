// The DOS-style directory search: one search per thread, its state in the
// thread's block, entries converted one at a time from the kernel's buffer;
// entries with attributes get the link flag and inode number from them.
#include <errno.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/findfirst.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <PellanLIBC/unixattribs.h>

// A search fills the thread's buffer with a batch of kernel records, and each call then hands out
// one of them as a struct _find. __findfirst opens the search and fixes the record level, which
// every later batch and conversion must follow. __findnext asks the kernel again only when the
// batch is used up. Failures return -1 with errno set. The assertion stops the build if the result
// structure's layout shifts.
static_assert(sizeof(struct _find) == 280 && __builtin_offsetof(struct _find, szName) == 13 &&
              __builtin_offsetof(struct _find, ino) == 272);

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
// Marks a block without an open search; the checks below treat a handle of 0 the same way.
constexpr unsigned long kNoSearch = ~0UL;

// Forgets the search without closing its handle, so an open one has to go through closeSearch.
void reset(find_data &fd)
{
    fd.hdir = kNoSearch;
    fd.cFiles = 0;
    fd.pchNext = nullptr;
}

void closeSearch(find_data &fd)
{
    if (fd.hdir != kNoSearch && fd.hdir != 0)
        DosFindClose(fd.hdir);
    reset(fd);
}

int fail(int iErrno)
{
    errno = iErrno;
    return -1;
}

// How many entries to ask for in one call. It depends on the record level, so fType must be set
// first.
ULONG countOf(const find_data &fd)
{
    return fd.fType == FIL_QUERYEASIZEL ? 6 : 51;
}

// What a record of either level holds; its times and size go to *fp.
struct Entry {
    // pchName points into the kernel's buffer and holds only until the next batch is read, which
    // is why find_conv copies the name at once.
    ULONG oNext, cbList, fAttr;
    const char *pchName;
    unsigned cchName;
};

// The two record levels place their fields differently; Record must be the type that matches
// fd.fType, or each value is read from the wrong offset.
template <class Record>
Entry entryOf(const Record *p, struct _find *fp)
{
    memcpy(&fp->time, &p->ftimeLastWrite, sizeof(fp->time));
    memcpy(&fp->date, &p->fdateLastWrite, sizeof(fp->date));
    fp->cbFile = p->cbFile;
    return {p->oNextEntryOffset, p->cbList, p->attrFile, p->achName, p->cchName};
}

// The entry at pchNext into *fp, and on to the next one.
int find_conv(find_data &fd, struct _find *fp)
{
    // Also catches a kernel call that succeeded but delivered no entries.
    if (fd.cFiles == 0 || !fd.pchNext) {
        closeSearch(fd);
        return fail(ENOENT);
    }
    Entry e = fd.fType == FIL_QUERYEASIZEL ? entryOf(reinterpret_cast<const FILEFINDBUF4L *>(fd.pchNext), fp)
                                           : entryOf(reinterpret_cast<const FILEFINDBUF4 *>(fd.pchNext), fp);
    ULONG oNext = e.oNext, cbList = e.cbList, fAttr = e.fAttr;
    const char *pchName = e.pchName;
    unsigned cchName = e.cchName;
    fp->attr = (unsigned char)fAttr;
    memcpy(fp->szName, pchName, cchName);
    // The terminator is set here from the record's length, and the path built below copies it
    // along with the name.
    fp->szName[cchName] = '\0';
    fp->ino = 0;

    // Unix attributes: the entry's path is the pattern's folder and its name.
    if (cbList > 15) {
        char szPath[520];
        size_t cchDir = size_t(_getname(fd.szNativePath) - fd.szNativePath);
        // A path of 260 characters or more is not looked up; the entry is still returned, with
        // inode 0 and no link flag.
        if (cchDir + cchName < 260) {
            memcpy(szPath, fd.szNativePath, cchDir);
            memcpy(szPath + cchDir, fp->szName, cchName + 1);
            // Only the type and the number are wanted: a device other than
            // 0 spares the reader working one out of the path.
            struct stat st;
            memset(&st, 0, sizeof(st));
            st.st_dev = 1;
            // A failed read is no error for the search: the entry just keeps its plain attributes
            // and inode 0.
            if (__libc_back_fsUnixAttribsGet(-1, szPath, &st) == 0) {
                if (S_ISLNK(st.st_mode))
                    fp->attr |= _FIND_SYMLINK;
                fp->ino = st.st_ino;
            }
        }
    }

    // The offset counts bytes from the current record, and 0 marks the last one in the buffer.
    // Setting cFiles to 0 there makes the next __findnext fetch a new batch, whatever count the
    // kernel gave.
    if (oNext) {
        fd.cFiles--;
        fd.pchNext += oNext;
    } else {
        fd.cFiles = 0;
    }
    return 0;
}

}  // namespace

extern "C" int __findfirst(const char *pszName, int attr, struct _find *fp)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszName=%s attr=%#x fp=%p\n",
                                   pszName ? pszName : "<NULL>", attr, fp);
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (!pThrd) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - no thread block\n");
        return fail(ENOMEM);
    }
    find_data &fd = pThrd->b.sys.fd;
    if (int rc = __libc_back_fsResolve(pszName, 0, fd.szNativePath, nullptr); rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - resolve -> %d\n", rc);
        return fail(-rc);
    }
    // A thread has room for one search, so the handle of an earlier one is closed before it would
    // be overwritten.
    closeSearch(fd);
    // The level is stored with the search, because later batches must be requested and read in the
    // same layout.
    fd.fType = __libc_gfHaveLFS ? FIL_QUERYEASIZEL : FIL_QUERYEASIZE;
    ULONG cFound = countOf(fd);
    memset(fd.achBuffer, 0, sizeof(fd.achBuffer));
    HDIR hDir = HDIR_CREATE;
    // Attribute bits outside 0x37 are dropped before the kernel sees them: 0x110 is passed on as
    // 0x10.
    APIRET rc = DosFindFirst(fd.szNativePath, &hDir, ULONG(attr) & 0x37, fd.achBuffer, sizeof(fd.achBuffer), &cFound,
                             fd.fType);
    if (rc != NO_ERROR) {
        // hDir has not been stored in the block yet, so there is nothing to close.
        reset(fd);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - DosFindFirst -> %d\n", int(rc));
        return fail(__libc_native2errno(rc));
    }
    fd.hdir = hDir;
    fd.cFiles = cFound;
    fd.pchNext = fd.achBuffer;
    int iRet = find_conv(fd, fp);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", iRet);
    return iRet;
}

extern "C" int __findnext(struct _find *fp)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fp=%p\n", fp);
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    // The search must have been started by the same thread, as the state is looked up in the
    // caller's own block.
    if (!pThrd || pThrd->b.sys.fd.hdir == kNoSearch || pThrd->b.sys.fd.hdir == 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - no search\n");
        return fail(EINVAL);
    }
    find_data &fd = pThrd->b.sys.fd;
    if (fd.cFiles == 0) {
        ULONG cFound = countOf(fd);
        APIRET rc = DosFindNext(fd.hdir, fd.achBuffer, sizeof(fd.achBuffer), &cFound);
        if (rc != NO_ERROR) {
            // Running out of entries ends here too. The handle is closed at once, so one more call
            // finds no search and fails with EINVAL.
            closeSearch(fd);
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - DosFindNext -> %d\n", int(rc));
            return fail(__libc_native2errno(rc));
        }
        fd.cFiles = cFound;
        fd.pchNext = fd.achBuffer;
    }
    int iRet = find_conv(fd, fp);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", iRet);
    return iRet;
}
