// Reading the Unix attributes of a file: all eight into a struct stat, or
// the MODE attribute alone. The query goes by handle, then by path, and
// for a file held open elsewhere without sharing through a directory
// search. Any program can write these attributes, so a malformed one is
// logged and skipped, and no record is read outside the returned list.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>
#include "fs_ea_records.h"
#include "fs_last_attribs.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// The buffers of one query: the FEA2 list of the handle and path queries,
// and the search's buffer (its EAOP2, the record's fixed part, then the
// list) of cbFea + 12 bytes.
template <unsigned cbFea>
struct QueryBuffers {
    union {
        FEA2LIST List;
        char ach[cbFea];
    } Fea;
    union {
        EAOP2 Op;
        char ach[FIND_EAOP2_FIRST_ENTRY + cbFea];
    } Find;
};

// The list that answers the query and the room it had.
struct Answer {
    const FEA2LIST *pList;
    unsigned cbRoom;
};

// Queries the names of pGeaList; NO_ERROR with the answer, or the OS/2
// code of the last query tried.
APIRET query(int hFile, const char *pszNativePath, const void *pvGeaList, FEA2LIST *pFea, unsigned cbFea, char *pchFind,
             unsigned cbFind, Answer *pAnswer, ULONG *poError)
{
    EAOP2 EaOp2 = {(PGEA2LIST)pvGeaList, pFea, 0};
    APIRET rc = ERROR_INVALID_HANDLE;
    pFea->cbList = cbFea;
    *pAnswer = {pFea, cbFea};
    if (hFile >= 0) {
        rc = DosQueryFileInfo(HFILE(hFile), FIL_QUERYEASFROMLIST, &EaOp2, sizeof(EaOp2));
        if (rc == NO_ERROR)
            return rc;
    }
    if (!pszNativePath)
        return rc;
    pFea->cbList = cbFea;
    EaOp2.oError = 0;
    rc = DosQueryPathInfo(pszNativePath, FIL_QUERYEASFROMLIST, &EaOp2, sizeof(EaOp2));
    *poError = EaOp2.oError;
    if (rc != ERROR_ACCESS_DENIED && rc != ERROR_SHARING_VIOLATION && rc != ERROR_INVALID_ACCESS)
        return rc;

    // Held open elsewhere without sharing: a search reads the attributes
    // past the deny modes. It takes every kind of entry, so that hidden and
    // system files are found too.
    auto *pOp = reinterpret_cast<EAOP2 *>(pchFind);
    *pOp = {(PGEA2LIST)pvGeaList, nullptr, 0};
    HDIR hDir = HDIR_CREATE;
    ULONG cFound = 1;
    rc = DosFindFirst(pszNativePath, &hDir, FILE_ARCHIVED | FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY,
                      pchFind, cbFind, &cFound, FIL_QUERYEASFROMLIST);
    if (rc != NO_ERROR)
        return rc;
    DosFindClose(hDir);
    if (cFound == 0)
        return ERROR_FILE_NOT_FOUND;
    constexpr unsigned offList = FIND_EAOP2_FIRST_ENTRY + FIND_LEVEL3_FEA2LIST;
    *pAnswer = {reinterpret_cast<const FEA2LIST *>(pchFind + offList), cbFind - offList};
    return NO_ERROR;
}

// The result of a failed query; the expected refusals are not reported.
int failure(const char *pszFunction, APIRET rc, ULONG oError)
{
    if (rc != ERROR_ACCESS_DENIED && rc != ERROR_SHARING_VIOLATION && rc != ERROR_EAS_NOT_SUPPORTED)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFunction, "Bogus EAs? rc=%d oError=%ld\n", int(rc),
                      long(oError));
    return -__libc_native2errno(rc);
}

// The names are a few bytes long: compared in place rather than by a call.
bool nameIs(const FEA2 *pFea, const char *pszName, unsigned cchName)
{
    if (pFea->cbName != cchName)
        return false;
    for (unsigned i = 0; i < cchName; ++i)
        if (pFea->szName[i] != pszName[i])
            return false;
    return true;
}

bool validMode(unsigned uMode)
{
    switch (uMode & S_IFMT) {
    case S_IFIFO: case S_IFCHR: case S_IFDIR: case S_IFBLK: case S_IFREG: case S_IFLNK: case S_IFSOCK: case S_IFWHT:
        return true;
    default:
        return false;
    }
}

// The values are read in place (the builtin, not a call of the library's
// own memcpy).
unsigned u32At(const unsigned char *pb)
{
    unsigned u;
    __builtin_memcpy(&u, pb, sizeof(u));
    return u;
}

// One record of the full list into the struct stat.
void apply(const FEA2 *pFea, struct stat *pStat)
{
    const char *pszFn = "__libc_back_fsUnixAttribsGet";
    int cchName = pFea->cbName;
    if (nameIs(pFea, __libc_gszSymlinkEA, 7)) {
        pStat->st_mode = (pStat->st_mode & ~mode_t(S_IFMT)) | S_IFLNK;
        return;
    }
    const unsigned char *pbValue = fsea::valueOf(pFea);
    unsigned usType = pFea->cbValue >= 2 ? pbValue[0] | unsigned(pbValue[1]) << 8 : 0;
    unsigned cbData = pFea->cbValue >= 4 ? pbValue[2] | unsigned(pbValue[3]) << 8 : 0;
    if (usType != EAT_BINARY || pFea->cbValue < 4 || cbData > pFea->cbValue - 4u) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn,
                      "Invalid LIBC EA! '%.*s' type=%#x len=%#x, expected type=%#x and len=4 or 8.\n", cchName,
                      pFea->szName, usType, cbData, EAT_BINARY);
        return;
    }
    const unsigned char *pbData = pbValue + 4;
    if (cbData == 4) {
        unsigned u = u32At(pbData);
        if (nameIs(pFea, __libc_gszUidEA, 3))
            pStat->st_uid = u;
        else if (nameIs(pFea, __libc_gszGidEA, 3))
            pStat->st_gid = u;
        else if (nameIs(pFea, __libc_gszGenEA, 3))
            pStat->st_gen = u;
        else if (nameIs(pFea, __libc_gszRDevEA, 4))
            pStat->st_rdev = u;
        else if (nameIs(pFea, __libc_gszFlagsEA, 5))
            pStat->st_flags = u;
        else if (nameIs(pFea, __libc_gszModeEA, 4)) {
            if (validMode(u))
                pStat->st_mode = u;
            else
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "Invalid file mode EA: u32=0%o (st_mode=0%o)\n",
                              u, unsigned(pStat->st_mode));
        } else
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "Huh?!? got an ea named '%.*s', namelen=%d! u32=%#x (%d)\n",
                          cchName, pFea->szName, cchName, u, int(u));
    } else if (cbData == 8) {
        unsigned long long u64;
        __builtin_memcpy(&u64, pbData, sizeof(u64));
        if (nameIs(pFea, __libc_gszInoEA, 3))
            pStat->st_ino = u64;
        else
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn,
                          "Huh?!? got an ea named '%.*s', namelen=%d! u64=%#llx (%lld)\n", cchName, pFea->szName, cchName,
                          u64, (long long)u64);
    } else {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "Invalid LIBC EA! '%.*s' len=%#x and len=4 or 8.\n",
                      cchName, pFea->szName, cbData);
    }
}

}  // namespace

extern "C" int __libc_back_fsUnixAttribsGet(int hFile, const char *pszNativePath, struct stat *pStat)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "hFile=%d pszNativePath=%s pStat=%p\n", hFile,
                                   pszNativePath ? pszNativePath : "<NULL>", pStat);
    QueryBuffers<752> Buf;
    Answer Ans;
    ULONG oError = 0;
    APIRET rc = query(hFile, pszNativePath, &__libc_gFsUnixAttribsGEA2List, &Buf.Fea.List, sizeof(Buf.Fea),
                      Buf.Find.ach, sizeof(Buf.Find), &Ans, &oError);
    if (rc != NO_ERROR) {
        int rcErrno = failure(__func__, rc, oError);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rcErrno);
        return rcErrno;
    }
    if (Ans.pList->cbList <= 15) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - no EAs\n");
        return 0;
    }
    __libc_back_fsUnixAttribsApply(Ans.pList, Ans.cbRoom, pszNativePath, pStat);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 st_mode=0%o st_uid=%u st_gid=%u st_ino=%#llx\n",
                    unsigned(pStat->st_mode), unsigned(pStat->st_uid), unsigned(pStat->st_gid),
                    (unsigned long long)pStat->st_ino);
    return 0;
}

int __libc_back_fsUnixAttribsApply(const FEA2LIST *pList, unsigned cbRoom, const char *pszNativePath,
                                   struct stat *pStat)
{
    if (pList->cbList <= 15)
        return 0;
    unsigned off = sizeof(ULONG);
    bool fBad = false;
    const FEA2 *pFea = fsea::recordAt(pList, cbRoom, off);
    fBad = !pFea;
    for (; pFea; pFea = fsea::nextRecord(pList, cbRoom, &off, pFea, &fBad))
        if (pFea->cbValue != 0)
            apply(pFea, pStat);
    if (fBad)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_back_fsUnixAttribsGet",
                      "a record at or after offset %u lies outside the list of %u bytes\n", off,
                      unsigned(pList->cbList));

    if (pszNativePath && (pStat->st_ino == 0 || pStat->st_dev == 0)) {
        ino_t Inode;
        dev_t Dev = __libc_back_fsPathCalcInodeAndDev(pszNativePath, &Inode);
        if (pStat->st_ino == 0)
            pStat->st_ino = Inode;
        if (pStat->st_dev == 0)
            pStat->st_dev = Dev;
    }
    return 0;
}

extern "C" int __libc_back_fsUnixAttribsGetMode(int hFile, const char *pszNativePath, mode_t *pMode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "hFile=%d pszNativePath=%s pMode=%p\n", hFile,
                                   pszNativePath ? pszNativePath : "<NULL>", pMode);
    *pMode = 0;
    QueryBuffers<352> Buf;
    Answer Ans;
    ULONG oError = 0;
    APIRET rc = query(hFile, pszNativePath, &gGEA2ListMode, &Buf.Fea.List, sizeof(Buf.Fea), Buf.Find.ach,
                      sizeof(Buf.Find), &Ans, &oError);
    if (rc != NO_ERROR) {
        int rcErrno = failure(__func__, rc, oError);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rcErrno);
        return rcErrno;
    }
    const FEA2 *pFea = Ans.pList->cbList > 9 ? fsea::recordAt(Ans.pList, Ans.cbRoom, sizeof(ULONG)) : nullptr;
    if (pFea && pFea->cbValue != 0 && nameIs(pFea, __libc_gszModeEA, 4)) {
        const unsigned char *pbValue = fsea::valueOf(pFea);
        unsigned usType = pFea->cbValue >= 2 ? pbValue[0] | unsigned(pbValue[1]) << 8 : 0;
        unsigned cbData = pFea->cbValue >= 4 ? pbValue[2] | unsigned(pbValue[3]) << 8 : 0;
        if (usType == EAT_BINARY && cbData == 4 && pFea->cbValue >= 8) {
            unsigned uMode = u32At(pbValue + 4);
            if (validMode(uMode)) {
                *pMode = uMode;
                __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 *pMode=0%o\n", uMode);
                return 0;
            }
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "Invalid file mode EA: u32=0%o\n", uMode);
        } else {
            __libc_LogMsg(uTS, nullptr, kGroup, __func__,
                          "Invalid LIBC EA! '%s' type=%#x len=%#x, expected type=%#x and len=4.\n", __libc_gszModeEA,
                          usType, cbData, EAT_BINARY);
        }
    } else if (Ans.pList->cbList > 9 && !pFea) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "the first record lies outside the list of %u bytes\n",
                      unsigned(Ans.pList->cbList));
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOTSUP\n");
    return -ENOTSUP;
}
