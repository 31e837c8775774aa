// Path resolution: the caller's path made absolute, rewritten, placed
// under the Unix root of a chroot, and walked one component at a time
// against the file system. Every component comes back as the volume
// stores it, "." and ".." are folded, symbolic links (the SYMLINK
// attribute) are followed, and every component before the last must be a
// directory. The resolver allocates nothing: it works in the caller's
// 260-byte buffer and fixed scratch buffers on the stack.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/pathrewrite.h>
#include <PellanLIBC/unixattribs.h>
#include "fs_ea_records.h"
#include "fs_last_attribs.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr unsigned kNative = 260;       // the native buffer, terminator included
constexpr ULONG kFindAttributes = FILE_ARCHIVED | FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;

bool isSep(char ch)
{
    return ch == '/' || ch == '\\';
}

bool isLetter(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

char upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? char(ch - 0x20) : ch;
}

// Where the root part of a path under the Unix root ends: the slash after
// the root's text, or the drive root's own slash ("C:/").
unsigned unixRootSlash()
{
    unsigned cch = __libc_gcchUnixRoot;
    return cch && __libc_gszUnixRoot[cch - 1] == '/' ? cch - 1 : cch;
}

// The state of one resolution.
struct Resolution {
    char *pszNative;            // the caller's buffer
    const char *pszUserPath;    // for the log
    unsigned fFlags;
    unsigned cch;               // the native path's length
    unsigned iRoot;             // the slash that ends the root part
    int fInUnixTree;
    bool fUnixEAs;
    unsigned cSymlinksLeft;
    __LIBC_PFSINFO pFsInfo;
    corvx0::sys::LastAttribs *pLast;    // where the last component's attributes go, or null
};

// Step 1 of the walk's outcome: continue the walk, restart with a new
// absolute text, or end with a result.
enum class Next { Walk, Restart, Done };

}  // namespace

// Cleans a path in place: a leading double slash (UNC) is kept, every
// other run of separators becomes one '/', "." components go, and with
// FSRES_DIR_OK or FSRES_NOFOLLOW_LAST a trailing slash is removed and
// reported through *pfFlags as a demand for a directory (and, for
// NOFOLLOW_LAST, to follow a link there). Returns the new length.
extern "C" unsigned fsCleanPath(char *pszPath, unsigned fFlags, unsigned *pfFlags)
{
    char *pchDst = pszPath;
    const char *pchSrc = pszPath;
    if (isSep(pchSrc[0])) {
        if (isSep(pchSrc[1]) && pchSrc[2] && !isSep(pchSrc[2])) {
            *pchDst++ = '/';
            *pchDst++ = '/';
            pchSrc += 2;
        } else {
            while (isSep(*pchSrc))
                pchSrc++;
            *pchDst++ = '/';
        }
    }
    bool fEndsInDot = false;
    while (*pchSrc) {
        const char *pchEnd = pchSrc;
        while (*pchEnd && !isSep(*pchEnd))
            pchEnd++;
        fEndsInDot = pchEnd - pchSrc == 1 && pchSrc[0] == '.';
        if (!fEndsInDot) {
            memmove(pchDst, pchSrc, size_t(pchEnd - pchSrc));
            pchDst += pchEnd - pchSrc;
        }
        if (*pchEnd) {
            while (isSep(*pchEnd))
                pchEnd++;
            if (!fEndsInDot)
                *pchDst++ = '/';
        }
        pchSrc = pchEnd;
    }
    *pchDst = '\0';
    unsigned cch = unsigned(pchDst - pszPath);

    // A trailing slash (or a final ".") demands a directory.
    if ((fFlags & (FSRES_DIR_OK | FSRES_NOFOLLOW_LAST)) && cch > 1 && pszPath[cch - 1] == '/' &&
        pszPath[cch - 2] != ':' && pszPath[cch - 2] != '/') {
        pszPath[--cch] = '\0';
        if (pfFlags) {
            *pfFlags &= ~unsigned(FSRES_NOFOLLOW_LAST | FSRES_FILE_OK);
            if (fFlags & FSRES_NOFOLLOW_LAST)
                *pfFlags |= FSRES_FOLLOW_LAST | FSRES_DIR_OK;
        }
    }
    return cch;
}

namespace {

// Unix features off: rewrite rules only, backslashes, no disk access.
int fsResolveOS2(const char *pszUserPath, unsigned, char *pszNativePath, int *pfInUnixTree)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "fsResolveOS2", "pszUserPath=%s\n", pszUserPath);
    int rc = 0;
    int cch = __libc_PathRewrite(pszUserPath, pszNativePath, kNative);
    if (cch < 0) {
        rc = -EINVAL;
    } else if (cch == 0) {
        size_t cchPath = strlen(pszUserPath);
        if (cchPath > kNative - 1)
            rc = -ENAMETOOLONG;
        else
            memcpy(pszNativePath, pszUserPath, cchPath + 1);
    }
    if (rc == 0)
        for (char *pch = pszNativePath; *pch; pch++)
            if (*pch == '/')
                *pch = '\\';
    if (pfInUnixTree)
        *pfInUnixTree = 0;
    __libc_LogLeave(uTS, nullptr, kGroup, "fsResolveOS2", "ret %d pszNativePath=%p:{%s}\n", rc, pszNativePath,
                    rc == 0 ? pszNativePath : "");
    return rc;
}

// "X:/" with the current directory of drive ulDisk (1 for A:) and the
// rest behind it, into the native buffer.
int composeWithCurrentDir(char *pszNative, ULONG ulDisk, const char *pszRest)
{
    pszNative[0] = char('A' + ulDisk - 1);
    pszNative[1] = ':';
    pszNative[2] = '/';
    ULONG cb = kNative - 3;
    if (APIRET rc = DosQueryCurrentDir(ulDisk, pszNative + 3, &cb); rc != NO_ERROR)
        return -__libc_native2errno(rc);
    size_t cchDir = strlen(pszNative + 3);
    size_t cchRest = strlen(pszRest);
    if (3 + cchDir + 1 + cchRest + 1 > kNative)
        return -ENAMETOOLONG;
    pszNative[3 + cchDir] = '/';
    memcpy(pszNative + 3 + cchDir + 1, pszRest, cchRest + 1);
    return 0;
}

// Phase 1: the path made absolute and rewritten into the native buffer;
// a pipe or device name ends here (Next::Done with rc 0).
Next formAbsolute(Resolution &r, const char *pszPath, char *pszScratch, int *prc)
{
    char *pszNative = r.pszNative;
    if (isSep(pszPath[0])) {
        r.fInUnixTree = __libc_gfInUnixTree;
        r.iRoot = 0;
        if (pszPath[1] == ':') {
            *prc = -ENOENT;     // a separator is no drive letter
            return Next::Done;
        }
    } else {
        if (!(pszPath[0] && pszPath[1] == ':' && isSep(pszPath[2]))) {
            // Relative, or relative to a drive's current directory.
            ULONG ulDisk;
            const char *pszRest;
            r.iRoot = 2;
            if (pszPath[0] && pszPath[1] == ':') {
                if (!isLetter(pszPath[0])) {
                    *prc = -ENOENT;
                    return Next::Done;
                }
                ulDisk = ULONG(upper(pszPath[0]) - 'A' + 1);
                pszRest = pszPath + 2;
                r.fInUnixTree = 0;
            } else {
                ULONG ulLogical;
                if (APIRET rc = DosQueryCurrentDisk(&ulDisk, &ulLogical); rc != NO_ERROR) {
                    *prc = -__libc_native2errno(rc);
                    return Next::Done;
                }
                pszRest = pszPath;
                r.fInUnixTree = __libc_gfInUnixTree;
                if (r.fInUnixTree && __libc_gcchUnixRoot)
                    r.iRoot = unixRootSlash();
            }
            if ((*prc = composeWithCurrentDir(pszNative, ulDisk, pszRest)) != 0)
                return Next::Done;
            memcpy(pszScratch, pszNative, strlen(pszNative) + 1);
            pszPath = pszScratch;
        } else {
            r.fInUnixTree = 0;
            r.iRoot = 2;
        }
        // The drive letter in upper case, never in the caller's string.
        if (!isLetter(pszPath[0])) {
            *prc = -ENOENT;
            return Next::Done;
        }
        if (pszPath[0] >= 'a' && pszPath[0] <= 'z') {
            if (pszPath != pszScratch) {
                size_t cch = strlen(pszPath);
                if (cch + 1 > kNative) {
                    *prc = -ENAMETOOLONG;
                    return Next::Done;
                }
                memcpy(pszScratch, pszPath, cch + 1);
                pszPath = pszScratch;
            }
            pszScratch[0] = upper(pszScratch[0]);
        }
    }

    // The rewrite rules.
    int cchRewritten = __libc_PathRewrite(pszPath, pszNative, kNative);
    if (cchRewritten < 0) {
        *prc = -EINVAL;
        return Next::Done;
    }
    if (cchRewritten == 0) {
        size_t cch = strlen(pszPath);
        if (cch > kNative - 2) {
            *prc = -ENAMETOOLONG;
            return Next::Done;
        }
        if (pszPath != pszNative)
            memcpy(pszNative, pszPath, cch + 1);
    } else if (pszNative[1] == ':') {
        r.iRoot = 2;
        return Next::Walk;
    } else {
        r.iRoot = 0;
    }

    // Pipe and device names are not looked up.
    if (isSep(pszNative[0])) {
        bool fDevice = false;
        if (strnicmp(pszNative + 1, "PIPE", 4) == 0 && isSep(pszNative[5])) {
            fDevice = true;
        } else if (strnicmp(pszNative + 1, "DEV", 3) == 0 && isSep(pszNative[4])) {
            union {
                FSQBUFFER2 Buf;
                char ach[321];
            } u;
            ULONG cb = sizeof(u);
            fDevice = DosQueryFSAttach(pszNative, 0, FSAIL_QUERYNAME, &u.Buf, &cb) == NO_ERROR;
        }
        if (fDevice) {
            if (strlen(pszNative) > kNative - 1)
                *prc = -ENAMETOOLONG;
            else {
                fsCleanPath(pszNative, r.fFlags, nullptr);
                *prc = 0;
            }
            return Next::Done;
        }
    }
    return Next::Walk;
}

// Phase 2: the root. A UNC path of only server and share, and "/" under a
// chroot, end here.
Next placeRoot(Resolution &r, int *prc)
{
    char *pszNative = r.pszNative;
    r.cch = fsCleanPath(pszNative, r.fFlags, &r.fFlags);
    for (;;) {
        if (pszNative[0] == '/' && pszNative[1] == '/') {
            char *pchServerEnd = strchr(pszNative + 2, '/');
            char *pchShareEnd = pchServerEnd ? strchr(pchServerEnd + 1, '/') : nullptr;
            if (!pchServerEnd || pchServerEnd[1] == '\0' || pchServerEnd == pszNative + 2) {
                *prc = -ENOENT;
                return Next::Done;
            }
            char *pchEnd = pchShareEnd ? pchShareEnd : pszNative + r.cch;
            for (char *pch = pszNative; pch < pchEnd; pch++)
                *pch = upper(*pch);
            if (!pchShareEnd) {
                *prc = 0;
                return Next::Done;
            }
            r.iRoot = unsigned(pchShareEnd - pszNative);
            r.fInUnixTree = 0;
            r.fUnixEAs = false;
            return Next::Walk;
        }
        if (pszNative[0] != '/')
            break;

        // Root-relative: under the Unix root of a chroot, else on the
        // current drive.
        if (unsigned cchRoot = __libc_gcchUnixRoot) {
            unsigned iSlash = unixRootSlash();
            if (iSlash + r.cch > kNative - 1) {
                *prc = -ENAMETOOLONG;
                return Next::Done;
            }
            r.fInUnixTree = 1;
            if (r.cch == 1 && cchRoot > 2) {
                memcpy(pszNative, __libc_gszUnixRoot, iSlash);
                pszNative[iSlash] = '\0';
                r.cch = iSlash;
                *prc = 0;
                return Next::Done;
            }
            memmove(pszNative + iSlash, pszNative, r.cch + 1);
            memcpy(pszNative, __libc_gszUnixRoot, iSlash);
            r.cch += iSlash;
            r.iRoot = iSlash;
        } else {
            if (r.cch > kNative - 3) {
                *prc = -ENAMETOOLONG;
                return Next::Done;
            }
            ULONG ulDisk, ulLogical;
            if (APIRET rc = DosQueryCurrentDisk(&ulDisk, &ulLogical); rc != NO_ERROR) {
                *prc = -__libc_native2errno(rc);
                return Next::Done;
            }
            memmove(pszNative + 2, pszNative, r.cch + 1);
            pszNative[0] = char('A' + ulDisk - 1);
            pszNative[1] = ':';
            r.cch += 2;
            r.iRoot = 2;
        }
    }

    // A drive path: the volume's information object tells whether it
    // keeps Unix attributes.
    if (pszNative[1] != ':')
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix", "pszNativePath[1] == ':' fails for '%s'\n",
                      pszNative);
    pszNative[0] = upper(pszNative[0]);
    r.pFsInfo = __libc_back_fsInfoObjByPathCached(pszNative, r.pFsInfo);
    if (!r.pFsInfo)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix", "pFsInfo is NULL for '%s'\n", pszNative);
    r.fUnixEAs = r.pFsInfo && r.pFsInfo->fUnixEAs;
    return Next::Walk;
}

// The result of a failed search for a component (rc 0: no entry).
int searchFailure(const Resolution &r, APIRET rc, bool fLast)
{
    if (fLast && (r.fFlags & FSRES_LAST_MAY_MISS))
        return 0;
    if (rc == ERROR_FILE_NOT_FOUND && !fLast)
        return -ENOENT;
    return rc ? -__libc_native2errno(rc) : -EINVAL;
}

// Removes the text [iFrom, iTo) of the native path, iTo being the end of
// a component: its separator goes with it, or, at the end, the one before.
void cut(Resolution &r, unsigned iFrom, unsigned iTo)
{
    if (iTo < r.cch) {
        memmove(r.pszNative + iFrom, r.pszNative + iTo + 1, r.cch - iTo);
        r.cch -= iTo + 1 - iFrom;
    } else {
        r.cch = iFrom - 1;      // a bare "X:" gets its slash back at the end
        r.pszNative[r.cch] = '\0';
    }
}

// Reads the SYMLINK attribute of the component ending at the native
// path's terminator; the path query first, a search when that fails.
// Returns NO_ERROR, or the search's failure (NO_ERROR with *pfFound
// false when it found nothing).
// With fAll, the path query asks for every Unix attribute (SYMLINK is the
// first of them) into r.pLast, for the caller of the resolver.
APIRET readSymlink(Resolution &r, fsea::LinkValue *pValue, fsea::Link *penmLink, char *pchBuf, unsigned cbBuf,
                   bool fAll, bool *pfFound)
{
    EAOP2 EaOp2;
    EaOp2.fpGEA2List = fAll ? (PGEA2LIST)&__libc_gFsUnixAttribsGEA2List : (PGEA2LIST)&gGEA2ListSymlink;
    EaOp2.oError = 0;
    unsigned cbList = fAll ? sizeof(r.pLast->u) : 309;
    auto *pList = fAll ? &r.pLast->u.List : reinterpret_cast<FEA2LIST *>(pchBuf);
    pList->cbList = cbList;
    EaOp2.fpFEA2List = pList;
    APIRET rc = DosQueryPathInfo(r.pszNative, FIL_QUERYEASFROMLIST, &EaOp2, sizeof(EaOp2));
    if (rc == NO_ERROR && fAll)
        r.pLast->fHave = true;
    if (rc != NO_ERROR) {
        auto *pOp = reinterpret_cast<EAOP2 *>(pchBuf);
        pOp->fpGEA2List = (PGEA2LIST)&gGEA2ListSymlink;
        pOp->fpFEA2List = nullptr;
        pOp->oError = 0;
        HDIR hDir = HDIR_CREATE;
        ULONG cFound = 1;
        rc = DosFindFirst(r.pszNative, &hDir, kFindAttributes, pchBuf, cbBuf, &cFound, FIL_QUERYEASFROMLIST);
        if (rc == NO_ERROR)
            DosFindClose(hDir);
        if (rc != NO_ERROR || cFound == 0) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix",
                          "DosFindFirst('%s',,,pEaOp2,) -> %d resolving '%s'\n", r.pszNative, int(rc), r.pszUserPath);
            *pfFound = false;
            return rc;
        }
        pList = reinterpret_cast<FEA2LIST *>(pchBuf + FIND_EAOP2_FIRST_ENTRY + FIND_LEVEL3_FEA2LIST);
        cbList = cbBuf - FIND_EAOP2_FIRST_ENTRY - FIND_LEVEL3_FEA2LIST;
    }
    *penmLink = fsea::symlinkOf(pList, cbList, pValue);
    *pfFound = true;
    return NO_ERROR;
}

// What the search of a component told: its attribute bits, OS/2's size of
// its attributes, and its name as the volume stores it.
struct Found {
    ULONG fAttr;
    ULONG cbEAs;
    unsigned cchName;
    char achName[CCHMAXPATHCOMP];
};

// The last component that is followed, on a drive with Unix attributes:
// one search brings its status and every Unix attribute together, into
// r.pLast (the status at the level the status back end asks first, its
// sizes and attribute bits from the search's, cbList the size of the Unix
// attributes it has). ERROR_BUFFER_OVERFLOW when they do not fit.
APIRET searchWithAttributes(Resolution &r, const char *pszNative, Found *pFound)
{
    constexpr unsigned cbRoom = sizeof(r.pLast->u);
    union {
        EAOP2 Op;
        char ach[FIND_EAOP2_FIRST_ENTRY + FIND_LEVEL3_FEA2LIST + cbRoom + 1 + CCHMAXPATHCOMP];
    } u __attribute__((aligned(4)));
    u.Op = {(PGEA2LIST)&__libc_gFsUnixAttribsGEA2List, nullptr, 0};
    HDIR hDir = HDIR_CREATE;
    ULONG cFound = 1;
    APIRET rc = DosFindFirst(pszNative, &hDir, kFindAttributes, &u, sizeof(u), &cFound, FIL_QUERYEASFROMLIST);
    if (rc != NO_ERROR)
        return rc;
    DosFindClose(hDir);
    if (cFound == 0)
        return ERROR_FILE_NOT_FOUND;
    const char *pchRecord = u.ach + FIND_EAOP2_FIRST_ENTRY;
    FILESTATUS3 st3;
    memcpy(&st3, pchRecord + sizeof(ULONG), sizeof(st3));
    const auto *pList = reinterpret_cast<const FEA2LIST *>(pchRecord + FIND_LEVEL3_FEA2LIST);
    unsigned cbList = pList->cbList;
    if (cbList > cbRoom)
        return ERROR_BUFFER_OVERFLOW;
    const char *pchName = pchRecord + FIND_LEVEL3_FEA2LIST + cbList;
    pFound->cchName = static_cast<unsigned char>(pchName[0]);
    memcpy(pFound->achName, pchName + 1, pFound->cchName);
    pFound->fAttr = st3.attrFile;

    // OS/2's size of the Unix attributes the file has (4 + 5 + name +
    // value each).
    ULONG cbEAs = sizeof(ULONG);
    unsigned off = sizeof(ULONG);
    bool fBad = false;
    for (const FEA2 *pFea = cbList > sizeof(ULONG) ? fsea::recordAt(pList, cbList, off) : nullptr; pFea;
         pFea = fsea::nextRecord(pList, cbList, &off, pFea, &fBad))
        if (pFea->cbValue != 0)
            cbEAs += 5 + pFea->cbName + pFea->cbValue;
    pFound->cbEAs = cbEAs;

    corvx0::sys::LastAttribs &Last = *r.pLast;
    memcpy(&Last.u.List, pList, cbList);
    Last.fHave = true;
    Last.ulLevel = corvx0::sys::statusLevelOf(true, __libc_gfHaveLFS);
    // A size the search could not tell in 32 bits leaves the status to the
    // status back end's own query.
    if (__libc_gfHaveLFS) {
        FILESTATUS4L &st = Last.Status.st4L;
        memcpy(&st, &st3, __builtin_offsetof(FILESTATUS3, cbFile));
        st.cbFile = st3.cbFile;
        st.cbFileAlloc = st3.cbFileAlloc;
        st.attrFile = st3.attrFile;
        st.cbList = cbEAs;
        Last.fHaveStatus = st3.cbFile != 0xFFFFFFFF && st3.cbFileAlloc != 0xFFFFFFFF;
    } else {
        FILESTATUS4 &st = Last.Status.st4;
        memcpy(&st, &st3, sizeof(st3));
        st.cbList = cbEAs;
        Last.fHaveStatus = true;
    }
    return NO_ERROR;
}

// Phase 3: the walk, one component at a time.
Next walk(Resolution &r, char *pszScratch, int *prc)
{
    char *pszNative = r.pszNative;
    unsigned iComp = r.iRoot + 1;
    for (;;) {
        if (iComp >= r.cch) {
            *prc = 0;                           // the path ends at the root or at a slash
            return Next::Done;
        }
        char *pchEnd = strchr(pszNative + iComp, '/');
        unsigned iEnd = pchEnd ? unsigned(pchEnd - pszNative) : r.cch;
        bool fLast = iEnd >= r.cch;
        if (fLast && !(r.fFlags & (FSRES_FOLLOW_LAST | FSRES_NOFOLLOW_LAST))) {
            *prc = 0;
            return Next::Done;
        }
        unsigned cchComp = iEnd - iComp;
        const char *pchComp = pszNative + iComp;
        if (cchComp == 1 && pchComp[0] == '.') {
            cut(r, iComp, iEnd);
            continue;
        }
        if (cchComp == 2 && pchComp[0] == '.' && pchComp[1] == '.') {
            if (iComp <= r.iRoot + 1) {
                cut(r, iComp, iEnd);
                continue;
            }
            unsigned iPrev = iComp - 1;         // the slash before ".."
            while (iPrev > r.iRoot + 1 && pszNative[iPrev - 1] != '/')
                iPrev--;
            cut(r, iPrev, iEnd);
            iComp = iPrev;
            continue;
        }
        if (memchr(pchComp, '*', cchComp) || memchr(pchComp, '?', cchComp)) {
            *prc = -ENOENT;
            return Next::Done;
        }

        // One search for the component with the text after it cut off; the
        // last at the level of the status back end when it asks.
        char chSaved = pszNative[iEnd];
        pszNative[iEnd] = '\0';
        union {
            FILEFINDBUF3 Fb3;
            FILEFINDBUF4 Fb4;
            FILEFINDBUF3L Fb3L;
            FILEFINDBUF4L Fb4L;
            char ach[321];
        } u;
        HDIR hDir = HDIR_CREATE;
        ULONG cFound = 1;
        ULONG ulLevel = fLast && r.pLast ? corvx0::sys::statusLevelOf(r.fUnixEAs, __libc_gfHaveLFS)
                        : r.fUnixEAs     ? FIL_QUERYEASIZE
                                         : FIL_STANDARD;
        Found Fnd;
        bool fListed = fLast && r.pLast && r.fUnixEAs && (r.fFlags & FSRES_FOLLOW_LAST);
        APIRET rcOS2 = ERROR_BUFFER_OVERFLOW;
        if (fListed) {
            rcOS2 = searchWithAttributes(r, pszNative, &Fnd);
            cFound = rcOS2 == NO_ERROR;
            fListed = rcOS2 != ERROR_BUFFER_OVERFLOW && rcOS2 != ERROR_EA_LIST_INCONSISTENT;
        }
        if (!fListed) {
            rcOS2 = DosFindFirst(pszNative, &hDir, kFindAttributes, &u, sizeof(u), &cFound, ulLevel);
            if (rcOS2 == NO_ERROR)
                DosFindClose(hDir);
        }
        if (rcOS2 != NO_ERROR || cFound == 0) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix",
                          "DosFindFirst('%s',,,,,) -> %d resolving '%s'\n", pszNative, int(rcOS2), r.pszUserPath);
            pszNative[iEnd] = chSaved;
            *prc = searchFailure(r, rcOS2, fLast);
            return Next::Done;
        }
        ULONG fAttr, cbEAs = 0;
        unsigned cchName;
        const char *pchName;
        switch (fListed ? FIL_QUERYEASFROMLIST : ulLevel) {
        case FIL_QUERYEASFROMLIST:
            fAttr = Fnd.fAttr, cbEAs = Fnd.cbEAs, cchName = Fnd.cchName, pchName = Fnd.achName;
            break;
        case FIL_QUERYEASIZE:
            fAttr = u.Fb4.attrFile, cbEAs = u.Fb4.cbList, cchName = u.Fb4.cchName, pchName = u.Fb4.achName;
            break;
        case FIL_QUERYEASIZEL:
            fAttr = u.Fb4L.attrFile, cbEAs = u.Fb4L.cbList, cchName = u.Fb4L.cchName, pchName = u.Fb4L.achName;
            break;
        case FIL_STANDARDL:
            fAttr = u.Fb3L.attrFile, cchName = u.Fb3L.cchName, pchName = u.Fb3L.achName;
            break;
        default:
            fAttr = u.Fb3.attrFile, cchName = u.Fb3.cchName, pchName = u.Fb3.achName;
            break;
        }
        if (fLast && r.pLast && !fListed) {
            // The record past its offset word is the level's status record.
            memcpy(&r.pLast->Status, u.ach + sizeof(ULONG), sizeof(r.pLast->Status));
            r.pLast->ulLevel = ulLevel;
            r.pLast->fHaveStatus = true;
        }
        if (cchName == cchComp)
            memcpy(pszNative + iComp, pchName, cchComp);
        bool fDir = (fAttr & FILE_DIRECTORY) != 0;

        // A symbolic link?
        if (r.fUnixEAs && !fDir && cbEAs > 5 && (!fLast || (r.fFlags & FSRES_FOLLOW_LAST))) {
            char achEAs[FIND_EAOP2_FIRST_ENTRY + FIND_LEVEL3_FEA2LIST + 309 + 1 + CCHMAXPATHCOMP]
                __attribute__((aligned(4)));
            fsea::LinkValue Value;
            fsea::Link enmLink;
            bool fFound;
            APIRET rcRead = NO_ERROR;
            if (fListed) {
                enmLink = fsea::symlinkOf(&r.pLast->u.List, sizeof(r.pLast->u), &Value);
                fFound = true;
            } else {
                rcRead = readSymlink(r, &Value, &enmLink, achEAs, sizeof(achEAs), fLast && r.pLast, &fFound);
            }
            if (!fFound) {
                pszNative[iEnd] = chSaved;
                *prc = searchFailure(r, rcRead, fLast);
                return Next::Done;
            }
            pszNative[iEnd] = chSaved;
            if (enmLink == fsea::Link::Bad || (enmLink == fsea::Link::Target && Value.cbData > kNative - 1)) {
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix",
                              "Invalid symlink EA! type=%x len=%d cbValue=%d *pszSymlink=%c\n", Value.usType,
                              int(Value.cbData), int(Value.cbValue), Value.chFirst ? Value.chFirst : ' ');
                *prc = -EFTYPE;
                return Next::Done;
            }
            if (enmLink == fsea::Link::Target) {
                if (r.pLast)
                    r.pLast->fHave = r.pLast->fHaveStatus = false;     // the link's own, not the target's
                if (r.cSymlinksLeft == 0) {
                    *prc = -ELOOP;
                    return Next::Done;
                }
                r.cSymlinksLeft--;
                char szLink[kNative];
                memcpy(szLink, Value.pchTarget, Value.cbData);
                szLink[Value.cbData] = '\0';
                unsigned cchLink = fsCleanPath(szLink, r.fFlags, nullptr);
                const char *pszRest = fLast ? "" : pszNative + iEnd + 1;
                unsigned cchRest = fLast ? 0 : r.cch - iEnd - 1;
                bool fSep = cchRest && cchLink && szLink[cchLink - 1] != '/';
                if (isSep(szLink[0]) || szLink[1] == ':') {
                    // Absolute: the rest behind the link's text, and again
                    // from the start.
                    if (cchLink + fSep + cchRest > kNative - 3) {
                        *prc = -ENAMETOOLONG;
                        return Next::Done;
                    }
                    memcpy(pszScratch, szLink, cchLink);
                    pszScratch[cchLink] = '/';
                    memcpy(pszScratch + cchLink + fSep, pszRest, cchRest + 1);
                    return Next::Restart;
                }
                // Relative: the link's text in place of the component,
                // resolved from the directory that holds the link.
                if (r.cch + cchLink > kNative - 3) {
                    *prc = -ENAMETOOLONG;
                    return Next::Done;
                }
                if (cchLink == 0) {
                    cut(r, iComp, iEnd);
                    continue;
                }
                memmove(pszNative + iComp + cchLink + fSep, pszRest, cchRest + 1);
                memcpy(pszNative + iComp, szLink, cchLink);
                if (fSep)
                    pszNative[iComp + cchLink] = '/';
                r.cch = iComp + cchLink + fSep + cchRest;
                if (!cchRest && szLink[cchLink - 1] == '/')
                    pszNative[--r.cch] = '\0';      // "dir/" at the end names the directory
                continue;
            }
        } else {
            pszNative[iEnd] = chSaved;
        }

        if (!fLast) {
            if (!fDir) {
                pszNative[iEnd] = '\0';
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fsResolveUnix",
                              "'%s' is not a directory (resolving '%s')\n", pszNative, r.pszUserPath);
                pszNative[iEnd] = chSaved;
                *prc = -ENOTDIR;
                return Next::Done;
            }
            iComp = iEnd + 1;
            continue;
        }

        // The last component.
        if (fDir || !(r.fFlags & FSRES_DIR_OK) || (r.fFlags & FSRES_FILE_OK)) {
            *prc = 0;
            return Next::Done;
        }
        char achProbe[16];
        *prc = r.fUnixEAs && cbEAs > 5 && __libc_back_fsNativeSymlinkRead(pszNative, achProbe, sizeof(achProbe)) >= 0
                   ? 0
                   : -ENOTDIR;
        return Next::Done;
    }
}

int fsResolveUnix(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree,
                  corvx0::sys::LastAttribs *pLast)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "fsResolveUnix", "pszUserPath=%s fFlags=%#x\n", pszUserPath,
                                   fFlags);
    Resolution r{pszNativePath, pszUserPath, fFlags, 0, 0, 0, false, FSRES_MAX_SYMLINKS, nullptr, pLast};
    char szScratch[kNative];
    const char *pszPath = pszUserPath;
    int rc = 0;
    for (;;) {
        if (formAbsolute(r, pszPath, szScratch, &rc) == Next::Done)
            break;
        if (placeRoot(r, &rc) == Next::Done)
            break;
        if (walk(r, szScratch, &rc) == Next::Done)
            break;
        pszPath = szScratch;
    }

    __libc_back_fsInfoObjRelease(r.pFsInfo);
    if (pLast && rc != 0)
        pLast->fHave = pLast->fHaveStatus = false;
    if (pfInUnixTree)
        *pfInUnixTree = r.fInUnixTree;
    if (rc == 0) {
        if (pszNativePath[0] == '\0') {
            pszNativePath[0] = '/';
            pszNativePath[1] = '\0';
        } else if (pszNativePath[1] == ':' && pszNativePath[2] == '\0') {
            pszNativePath[2] = '/';
            pszNativePath[3] = '\0';
        }
        __libc_LogLeave(uTS, nullptr, kGroup, "fsResolveUnix", "ret 0 pszNativePath=%p:{%s}\n", pszNativePath,
                        pszNativePath);
    } else {
        __libc_LogLeave(uTS, nullptr, kGroup, "fsResolveUnix", "ret %d pszNativePath=%p:{%s}\n", rc, pszNativePath,
                        pszNativePath);
    }
    return rc;
}

}  // namespace

int __libc_back_fsResolveLast(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree,
                              corvx0::sys::LastAttribs *pLast)
{
    pLast->fHave = pLast->fHaveStatus = false;
    if (!pszUserPath || !*pszUserPath || __libc_gfNoUnix)
        return __libc_back_fsResolve(pszUserPath, fFlags, pszNativePath, pfInUnixTree);
    return fsResolveUnix(pszUserPath, fFlags, pszNativePath, pfInUnixTree, pLast);
}

extern "C" int __libc_back_fsResolve(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree)
{
    if (!pszUserPath || !*pszUserPath) {
        pszNativePath[0] = '\0';
        if (pfInUnixTree)
            *pfInUnixTree = 0;
        if (!pszUserPath)
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_back_fsResolve", "pszUserPath is NULL\n");
        return pszUserPath ? -ENOENT : -EINVAL;
    }
    return __libc_gfNoUnix ? fsResolveOS2(pszUserPath, fFlags, pszNativePath, pfInUnixTree)
                           : fsResolveUnix(pszUserPath, fFlags, pszNativePath, pfInUnixTree, nullptr);
}
