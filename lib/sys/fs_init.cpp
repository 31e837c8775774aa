// Start-up of the file-system layer: the Unix root and the file-creation
// mask from the parent's inheritance block or the environment, the texts
// of the "/@" rewrite rules, the large-file switch and the per-drive Unix
// attribute overrides; the records a spawned child inherits them by.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/pathrewrite.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/startup_services.h>

extern "C" {
// Start-up settles the process's Unix root, file-creation mask, path-rewrite texts, large-file
// flag and per-drive attribute overrides in globals shared by the file-system layer. The mutex is
// created first; then a root left by the parent is taken, and UNIXROOT is consulted only when
// there is none. The rewrite records point at the global text buffers, so each text and its length
// must be settled before its rule is added. Later calls lock this state, replace the root, or pack
// root and mask into records that a child reads back through the same checks. A drive's
// file-system name can also be queried, independently of that state.
char __libc_gszUnixRoot[260];
// Zero means that no chroot is in effect, even if the buffer above holds a root from UNIXROOT; a
// child is then given no root record.
unsigned __libc_gcchUnixRoot;
int __libc_gfInUnixTree;
// Octal, so group and others lose write permission; it stands unless the parent passes a valid
// mask.
unsigned __libc_gfsUMask = 022;
char __libc_gszExecPath[260];
// The drive letters in this and the next two defaults are placeholders that start-up overwrites
// with the boot drive's letter.
char __libc_gszSystemDrive[4] = "C:";
char __libc_gszSystemRoot[8] = "C:/OS2";
char __libc_gszTmpDir[260] = "C:/TEMP";
// Indexed by letter minus 'A': 1 for a drive listed in LIBC_UNIX_EAS, -1 for one listed with '!',
// 0 for one not mentioned.
signed char g_achUnixEAsOverrides[26];
int __libc_gfHaveLFS;
_fmutex __libc_gmtxFS;
}

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
// Counts characters without the terminator. A longer inherited root is ignored, while a longer
// UNIXROOT makes start-up fail.
constexpr unsigned kMaxUnixRoot = 227;
constexpr unsigned kRuleFlags = __LIBC_PRWF_TYPE_DIR | __LIBC_PRWF_CASE_SENSITIVE;

#define FS_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_back_fsInit", __VA_ARGS__)

// The 10 is the length of the prefix; the target length stays 0 until start-up knows the root, and
// must be set before the rule is added.
__LIBC_PATHREWRITE gUnixRootRule = {kRuleFlags, "/@unixroot", 10, __libc_gszUnixRoot, 0, 0, 0, 0};
// The order matters: executableFolder() sets the length in entry 0, and temporaryFolder() and the
// retry in __libc_back_fsInit() set it in entry 3. The fixed lengths 2, 6 and 7 match the default
// texts, and changing a drive letter keeps them right.
__LIBC_PATHREWRITE gaRules[4] = {
    {kRuleFlags, "/@executable_path", 17, __libc_gszExecPath, 0, 0, 0, 0},
    {kRuleFlags, "/@system_drive", 14, __libc_gszSystemDrive, 2, 0, 0, 0},
    {kRuleFlags, "/@system_root", 13, __libc_gszSystemRoot, 6, 0, 0, 0},
    {kRuleFlags, "/@tmpdir", 8, __libc_gszTmpDir, 7, 0, 0, 0},
};
bool gfInitialised;

// The head of the inheritance block a parent leaves.
struct InheritHead {
    // The size of the block as the parent wrote it; a member may be read only when this size
    // reaches past its offset.
    unsigned cb;
    void *pFHBundles;
    const __LIBC_SPMINHFS *pFS;
    void *pSig;
    const char *pszStrings;
    const __LIBC_SPMINHFS2 *pFS2;
};

bool isLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

char upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? char(ch - 0x20) : ch;
}

// A drive letter, a colon, and then a separator or the end.
bool driveForm(const char *psz)
{
    return isLetter(psz[0]) && psz[1] == ':' && (psz[2] == '/' || psz[2] == '\\' || psz[2] == '\0');
}

// Folds ASCII letters only. If the first text is shorter, its terminator differs from the other's
// character and ends the loop, provided the second has cch characters before its own terminator.
bool equalIgnoringCase(const char *pch1, const char *pch2, size_t cch)
{
    for (size_t i = 0; i < cch; i++)
        if (upper(pch1[i]) != upper(pch2[i]))
            return false;
    return true;
}

// The root a parent passed, if it is sound: a length within the limit, its
// terminator where the length says and a drive form.
bool soundRoot(const __LIBC_SPMINHFS *pFS)
{
    // The length is checked before it serves as an index, and the terminator is checked before
    // strlen runs, so the scan stays within the record. Equal lengths also rule out an earlier
    // terminator inside the text.
    unsigned cch = pFS->cchUnixRoot;
    return cch >= 1 && cch <= kMaxUnixRoot && pFS->szUnixRoot[cch] == '\0' && strlen(pFS->szUnixRoot) == cch
           && driveForm(pFS->szUnixRoot);
}

// Takes what the parent left; true when it gave the Unix root.
bool inherit()
{
    const InheritHead *pHead = static_cast<const InheritHead *>(__libc_spmInheritRequest());
    if (!pHead)
        return false;
    bool fRoot = false;
    // With four-byte members pFS2 lies at offset 20 and pFS, tested below, at offset 8, so a
    // shorter block simply lacks them. A mask with bits outside 0777 is ignored as a whole, not
    // trimmed.
    if (pHead->cb > 20 && pHead->pFS2 && !(pHead->pFS2->fUMask & ~0777U)) {
        FS_LOG("Inherited fUMask=%04o\n", pHead->pFS2->fUMask);
        __libc_gfsUMask = pHead->pFS2->fUMask & 0777;
    }
    if (pHead->cb > 8 && pHead->pFS && pHead->pFS->cchUnixRoot) {
        const __LIBC_SPMINHFS *pFS = pHead->pFS;
        if (soundRoot(pFS)) {
            FS_LOG("Inherited unixroot=%s fInUnixTree=%d cchUnixRoot=%d\n", pFS->szUnixRoot, pFS->fInUnixTree,
                   pFS->cchUnixRoot);
            __libc_gfInUnixTree = pFS->fInUnixTree;
            __libc_gcchUnixRoot = pFS->cchUnixRoot;
            memcpy(__libc_gszUnixRoot, pFS->szUnixRoot, pFS->cchUnixRoot + 1);
            // An inherited root turns Unix path handling on, whatever this flag held before.
            __libc_gfNoUnix = 0;
            fRoot = true;
        } else {
            FS_LOG("Ignoring a malformed inherited unixroot record: cchUnixRoot=%u\n", pFS->cchUnixRoot);
        }
    }
    // The block is released only after the root and mask have been copied out; no pointer into it
    // is kept.
    __libc_spmInheritRelease();
    return fRoot;
}

// Whether the current directory lies in the Unix root of a chroot.
bool insideRoot()
{
    // The mere presence of this variable counts, even with an empty value, whereas
    // UNIXROOT_CHROOTED must be non-empty.
    if (getenv("UNIXROOT_OUTSIDE"))
        return false;
    // Disk numbers start at 1 for A, so disk 3 gives 'C'. The comparison relies on the root's
    // letter having been put in upper case already.
    ULONG ulDisk = 0, ulLogical = 0;
    if (DosQueryCurrentDisk(&ulDisk, &ulLogical) != NO_ERROR || ulDisk + 'A' - 1 != ULONG(__libc_gszUnixRoot[0]))
        return false;
    const char *pszDir = __libc_gszUnixRoot + 3;   // after "X:/"
    size_t cchDir = strlen(pszDir);
    // A root such as "C:/" takes in every directory of its drive.
    if (!cchDir)
        return true;
    char szCur[260];
    ULONG cbCur = sizeof(szCur);
    // DosQueryCurrentDir gives the directory without drive and leading separator, which is why the
    // root is compared from its fourth character.
    if (DosQueryCurrentDir(ulDisk, szCur, &cbCur) != NO_ERROR)
        return false;
    for (char *pch = szCur; *pch; pch++)
        if (*pch == '/')
            *pch = '\\';
    char szRootDir[260];
    memcpy(szRootDir, pszDir, cchDir + 1);
    for (char *pch = szRootDir; *pch; pch++)
        if (*pch == '/')
            *pch = '\\';
    // The match must end at a component boundary: for the root "C:/unix", the directories "unix"
    // and "unix\home" are inside, but "unix2" is not.
    return equalIgnoringCase(szCur, szRootDir, cchDir) && (szCur[cchDir] == '\0' || szCur[cchDir] == '\\');
}

// The Unix root from UNIXROOT: 0, or -1 when start-up must fail.
int rootFromEnvironment()
{
    const char *pszEnv = getenv("UNIXROOT");
    if (__libc_gfNoUnix || !pszEnv)
        return 0;
    // A value of the wrong form, such as "C:unix", is logged and ignored, and start-up goes on
    // without a root.
    if (!driveForm(pszEnv)) {
        FS_LOG("Invalid UNIXROOT=\"%s\" - must start with drive letter and root slash.\n", pszEnv);
        return 0;
    }
    FS_LOG("Unofficial unixroot=%s\n", pszEnv);
    size_t cch = strlen(pszEnv);
    if (cch > kMaxUnixRoot) {
        __libc_LogAssert(nullptr, kGroup, "__libc_back_fsInit", __FILE__, __LINE__, "cch <= 227",
                         "The UNIXROOT environment variable is too long! cch=%d maxlength=%d\n", int(cch), 228);
        return -1;
    }
    memcpy(__libc_gszUnixRoot, pszEnv, cch + 1);
    __libc_gszUnixRoot[0] = upper(__libc_gszUnixRoot[0]);
    if (cch == 2) {
        __libc_gszUnixRoot[2] = '/';
        __libc_gszUnixRoot[3] = '\0';
        cch = 3;
    } else {
        for (char *pch = __libc_gszUnixRoot; *pch; pch++)
            if (*pch == '\\')
                *pch = '/';
        while (cch > 3 && __libc_gszUnixRoot[cch - 1] == '/')
            __libc_gszUnixRoot[--cch] = '\0';
    }
    gUnixRootRule.cchTo = unsigned(cch);
    if (__libc_PathRewriteAdd(&gUnixRootRule, 1) != 0)
        return -1;
    const char *pszChrooted = getenv("UNIXROOT_CHROOTED");
    if (pszChrooted && *pszChrooted) {
        // Only here does a root from the environment become a chroot: the length turns non-zero
        // and will be handed to children. insideRoot() needs the normalised text from above.
        __libc_gcchUnixRoot = unsigned(cch);
        __libc_gfInUnixTree = insideRoot();
        FS_LOG(__libc_gfInUnixTree ? "Inside unixroot chroot.\n" : "Outside unixroot chroot.\n");
    }
    return 0;
}

// Cuts the module's full name back to its folder without the trailing separator: "C:\APPS\X.EXE"
// becomes "C:\APPS", length 7. If the name cannot be had, the rule maps to "/" instead.
void executableFolder()
{
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    APIRET rc = DosQueryModuleName(ppib->pib_hmte, sizeof(__libc_gszExecPath), __libc_gszExecPath);
    if (rc != NO_ERROR) {
        __libc_LogAssert(nullptr, kGroup, "__libc_back_fsInit", __FILE__, __LINE__, "rc == NO_ERROR",
                         "DosQueryModuleName(exe) failed: hmte=%lx rc=%d\n", ppib->pib_hmte, int(rc));
        strcpy(__libc_gszExecPath, "/");
        gaRules[0].cchTo = 1;
        return;
    }
    size_t cch = strlen(__libc_gszExecPath);
    while (cch && __libc_gszExecPath[cch - 1] != '\\' && __libc_gszExecPath[cch - 1] != '/'
           && __libc_gszExecPath[cch - 1] != ':')
        cch--;
    if (cch)
        cch--;
    __libc_gszExecPath[cch] = '\0';
    gaRules[0].cchTo = unsigned(cch);
}

// Takes the first of the variables that is set and fits; one that is too long is passed over for
// the next. With none, the default folder on the boot drive and its length 7 remain.
void temporaryFolder()
{
    static const struct {
        const char *pszName;
        size_t cchMax;
    } aVars[] = {{"TMP", 258}, {"TEMP", 258}, {"TMPDIR", 259}};
    for (const auto &Var : aVars) {
        const char *psz = getenv(Var.pszName);
        if (!psz)
            continue;
        size_t cch = strlen(psz);
        if (cch > Var.cchMax)
            continue;
        memcpy(__libc_gszTmpDir, psz, cch + 1);
        gaRules[3].cchTo = unsigned(cch);
        return;
    }
}

// The flag is set only if all four entry points exist, since one missing call would make the set
// unusable. The addresses themselves are discarded, and the module handle is needed only for the
// lookup.
void largeFileCalls()
{
    char szObj[32];
    HMODULE hmod = 0;
    if (DosLoadModule(szObj, sizeof(szObj), "DOSCALLS", &hmod) != NO_ERROR) {
        __libc_LogAssert(nullptr, kGroup, "__libc_back_fsInit", __FILE__, __LINE__, "hmod",
                         "DosLoadModule failed on doscalls!\n");
        abort();
    }
    PFN pfn;
    __libc_gfHaveLFS = DosQueryProcAddr(hmod, 981, nullptr, &pfn) == NO_ERROR
                       && DosQueryProcAddr(hmod, 986, nullptr, &pfn) == NO_ERROR
                       && DosQueryProcAddr(hmod, 988, nullptr, &pfn) == NO_ERROR
                       && DosQueryProcAddr(hmod, 989, nullptr, &pfn) == NO_ERROR;
    DosFreeModule(hmod);
}

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// LIBC_UNIX_EAS: items like "c", "!d", "C:-E:", separated by ',', ';' and
// blanks; 0, or -1 for a character where a drive letter belongs.
int unixEAsOverrides(const char *psz)
{
    // Collects the values of the whole string, so a later item overrides an earlier one: "C-E,!D"
    // gives C and E the value 1 and D the value -1.
    signed char achNew[26] = {};
    while (*psz) {
        if (*psz == ',' || *psz == ';' || isBlank(*psz)) {
            psz++;
            continue;
        }
        signed char chValue = 1;
        if (*psz == '!') {
            chValue = -1;
            psz++;
        }
        if (!isLetter(*psz)) {
            FS_LOG("Bad LIBC_UNIX_EAS value; ch=%c\n", *psz);
            return -1;
        }
        char chFirst = upper(*psz++), chLast = chFirst;
        if (*psz == ':')
            psz++;
        // Blanks may precede a '-', so the scan looks past them and comes back here if no range
        // follows; "C - E" is one item and "C E" is two.
        const char *pszAfter = psz;
        while (isBlank(*psz))
            psz++;
        if (*psz == '-') {
            psz++;
            while (isBlank(*psz))
                psz++;
            if (!isLetter(*psz)) {
                FS_LOG("Bad LIBC_UNIX_EAS value; ch=%c\n", *psz);
                return -1;
            }
            chLast = upper(*psz++);
            if (*psz == ':')
                psz++;
            // A range written backwards, such as "E-C", covers the same drives as "C-E".
            if (chLast < chFirst) {
                char ch = chFirst;
                chFirst = chLast;
                chLast = ch;
            }
        } else {
            psz = pszAfter;
        }
        for (char ch = chFirst; ch <= chLast; ch++)
            achNew[ch - 'A'] = chValue;
        // Zero means not mentioned, so those drives keep their present setting. This runs after
        // each item, so items ahead of a bad character have already taken effect when -1 is
        // returned.
        for (int i = 0; i < 26; i++)
            if (achNew[i])
                g_achUnixEAsOverrides[i] = achNew[i];
    }
    return 0;
}

}  // namespace

extern "C" {

int __libc_back_fsInit(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "\n");
    // A repeated call must neither create the mutex again nor add the same rules twice.
    if (gfInitialised)
        return 0;
    gfInitialised = true;
    if (_fmutex_create2(&__libc_gmtxFS, 0, "LIBC SYS FS Mutex") != 0)
        return -1;

    // With an inherited root "/@unixroot" stands for "/", the root as the process itself sees it;
    // with one from UNIXROOT it stands for the native path.
    if (inherit()) {
        gUnixRootRule.pszTo = "/";
        gUnixRootRule.cchTo = 1;
        if (__libc_PathRewriteAdd(&gUnixRootRule, 1) != 0)
            return -1;
    } else if (rootFromEnvironment() != 0) {
        return -1;
    }

    executableFolder();
    ULONG ulBoot = 1;
    if (DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &ulBoot, sizeof(ulBoot)) != NO_ERROR)
        ulBoot = 1;
    char chBoot = char('A' + ulBoot - 1);
    // The letter must be set before temporaryFolder() runs, or it would overwrite the first
    // character of a path taken from the environment.
    __libc_gszSystemDrive[0] = __libc_gszSystemRoot[0] = __libc_gszTmpDir[0] = chBoot;
    temporaryFolder();
    if (__libc_PathRewriteAdd(gaRules, 4) != 0) {
        // The temporary folder may come from the environment, so a refusal of the rules is
        // answered by one more attempt with the default text and its length; a second refusal
        // fails start-up.
        strcpy(__libc_gszTmpDir, "C:/TEMP");
        __libc_gszTmpDir[0] = chBoot;
        gaRules[3].cchTo = 7;
        if (__libc_PathRewriteAdd(gaRules, 4) != 0)
            return -1;
    }
    largeFileCalls();
    const char *pszEAs = getenv("LIBC_UNIX_EAS");
    if (pszEAs && *pszEAs && unixEAsOverrides(pszEAs) != 0)
        return -1;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (%#x)\n", 0, 0);
    return 0;
}

// Returns 0 or a negative errno value, and the wait is not broken off by interruptions. Each
// successful request needs a matching release.
int __libc_back_fsMutexRequest(void)
{
    unsigned rc = _fmutex_request(&__libc_gmtxFS, _FMR_IGNINT);
    return rc ? -__libc_native2errno(rc) : 0;
}

void __libc_back_fsMutexRelease(void)
{
    if (unsigned rc = _fmutex_release(&__libc_gmtxFS); rc != 0)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "_fmutex_release(gmtxFS) -> rc=%d\n", int(rc));
}

// Changes the existing rule record in place and adds no rule; __libc_gfInUnixTree is left as it
// was.
void __libc_back_fsUpdateUnixRoot(const char *pszUnixRoot)
{
    gUnixRootRule.pszTo = "/";
    gUnixRootRule.cchTo = 1;
    size_t cch = strlen(pszUnixRoot);
    memcpy(__libc_gszUnixRoot, pszUnixRoot, cch + 1);
    __libc_gcchUnixRoot = unsigned(cch);
}

// The caller owns the records returned and must free them. No chroot is still a success, with a
// null first record. If only the second allocation fails, the result is -1 but the first record is
// already handed over.
int __libc_back_fsInheritPack(__LIBC_SPMINHFS **ppFS, unsigned *pcbFS, __LIBC_SPMINHFS2 **ppFS2, unsigned *pcbFS2)
{
    *ppFS = nullptr;
    *pcbFS = 0;
    *ppFS2 = nullptr;
    *pcbFS2 = 0;
    // The lock is held across both records so that root text, length and tree flag belong
    // together.
    if (__libc_back_fsMutexRequest() != 0)
        return -1;
    int rc = 0;
    if (unsigned cch = __libc_gcchUnixRoot) {
        // The extra bytes hold the fields ahead of the text and its terminator, which soundRoot()
        // in the child expects exactly at the given length.
        auto *pFS = static_cast<__LIBC_SPMINHFS *>(malloc(cch + 12));
        if (pFS) {
            pFS->fInUnixTree = __libc_gfInUnixTree;
            pFS->cchUnixRoot = cch;
            memcpy(pFS->szUnixRoot, __libc_gszUnixRoot, cch);
            pFS->szUnixRoot[cch] = '\0';
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "unixroot=%s fInUnixTree=%d cchUnixRoot=%d\n",
                          pFS->szUnixRoot, pFS->fInUnixTree, cch);
            *ppFS = pFS;
            *pcbFS = cch + 12;
        } else {
            rc = -1;
        }
    }
    if (rc == 0) {
        auto *pFS2 = static_cast<__LIBC_SPMINHFS2 *>(malloc(sizeof(__LIBC_SPMINHFS2)));
        if (pFS2) {
            pFS2->cb = sizeof(__LIBC_SPMINHFS2);
            pFS2->fUMask = __libc_gfsUMask;
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "fUMask=%04o\n", pFS2->fUMask);
            *ppFS2 = pFS2;
            *pcbFS2 = sizeof(__LIBC_SPMINHFS2);
        } else {
            rc = -1;
        }
    }
    __libc_back_fsMutexRelease();
    return rc;
}

// Reports failure through errno and -1, unlike the mutex request, which returns the negative error
// itself.
int _filesys(const char *pszDrive, char *pszName, size_t cbName)
{
    // The names follow the fixed fields in the answer, so the byte array enlarges the buffer
    // beyond the structure.
    union {
        FSQBUFFER2 Buf;
        char ach[267];
    } u;
    ULONG cb = sizeof(u);
    if (APIRET rc = DosQueryFSAttach(pszDrive, 1, FSAIL_QUERYNAME, &u.Buf, &cb); rc != NO_ERROR) {
        errno = __libc_native2errno(rc);
        return -1;
    }
    if (u.Buf.iType != FSAT_LOCALDRV && u.Buf.iType != FSAT_REMOTEDRV) {
        errno = EINVAL;
        return -1;
    }
    // The reported length leaves out the terminator: a four-character name needs a buffer of at
    // least five bytes.
    if (u.Buf.cbFSDName >= cbName) {
        errno = E2BIG;
        return -1;
    }
    // The answer packs its strings one after another, so the file-system name starts just past the
    // device name and its terminator.
    memcpy(pszName, reinterpret_cast<const char *>(u.Buf.szName) + u.Buf.cbName + 1, u.Buf.cbFSDName + 1);
    return 0;
}

}  // extern "C"
