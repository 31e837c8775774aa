// chmod's back ends: the owner-write bit as the read-only attribute, the
// permissions in the MODE attribute, critical unless the file is a folder
// or a regular file. By path the attribute goes first, by descriptor the
// MODE attribute does.
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

#include "back_fs_attrs_common.h"

namespace {

using namespace corvx0::fsattrs;

// The nine permission bits with set-uid, set-gid and sticky; masking with it keeps a file type
// passed in by the caller out of the stored mode.
constexpr mode_t kModeBits = 07777;

// The MODE list of a mode.
__LIBC_FSUNIXATTRIBSSETMODE modeList(mode_t Mode)
{
    __LIBC_FSUNIXATTRIBSSETMODE l = {};
    l.cbList = sizeof(l);
    l.off = 0;
    const mode_t Type = Mode & S_IFMT;
    l.fEA = Type == S_IFDIR || Type == S_IFREG ? 0 : 0x80;
    // cbName leaves out the terminator, though five bytes are copied below to include it. cbValue
    // covers the type word, the length word and the four-byte mode: 2 + 2 + 4 = 8.
    l.cbName = 4;
    l.cbValue = 8;
    memcpy(l.szName, __libc_gszModeEA, 5);
    l.usType = __LIBC_EAT_BINARY;
    l.cbData = 4;
    l.u32Mode = Mode;
    return l;
}

// The new mode: the current type, or the default one, with the low bits.
mode_t newMode(int hFile, const char *pszNativePath, mode_t Mode, mode_t TypeWithout, int *prc)
{
    mode_t Current = 0;
    *prc = __libc_back_fsUnixAttribsGetMode(hFile, pszNativePath, &Current);
    // -ENOTSUP is taken as a file without a stored mode, and the caller's default type steps in.
    // Other errors stay in *prc, which must be checked before the result is used.
    if (*prc == -ENOTSUP) {
        *prc = 0;
        Current = TypeWithout;
    }
    // The type always comes from the file, not from Mode: a current 0100644 with Mode 0755 gives
    // 0100755, and a folder without a stored mode gives 040755.
    return (Current & S_IFMT) | (Mode & kModeBits);
}

// Only the owner's write bit counts. 0644 clears the attribute, while 0444 sets it, and so does
// 0466 although group and others may write.
ULONG withReadOnly(ULONG fAttr, mode_t Mode)
{
    return Mode & S_IWUSR ? fAttr & ~kReadOnly : fAttr | kReadOnly;
}

}  // namespace

extern "C" {

int __libc_back_fsNativeFileModeSet(const char *pszNativePath, mode_t Mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszNativePath=%s Mode=%#o\n", pszNativePath, Mode);
    if (isPipePath(pszNativePath)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOENT\n");
        return -ENOENT;
    }
    const bool fUnixEAs = __libc_back_fsInfoSupportUnixEAs(pszNativePath);
    // Without Unix EAs there is no owner to read, so 0 is passed and only effective uid 0 gets
    // through.
    if (int rc = mayChangeMode(fUnixEAs ? ownerOf(-1, pszNativePath) : 0); rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - not the owner\n", rc);
        return rc;
    }
    Status st;
    APIRET rc = st.query(pszNativePath, fUnixEAs);
    // A file in use elsewhere can refuse the EA-size level. The standard level serves as well,
    // since only the attribute word is needed.
    if (fUnixEAs && rc == ERROR_SHARING_VIOLATION)
        rc = st.query(pszNativePath, false);
    if (rc == NO_ERROR) {
        // The change is made in the status just read, so set() writes the file's own times back
        // with the new attribute.
        st.attr() = withReadOnly(st.attr(), Mode);
        rc = st.set(pszNativePath);
    }
    if (rc != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - rc=%lu\n", -__libc_native2errno(rc), rc);
        return -__libc_native2errno(rc);
    }
    // The read-only attribute is all such a file system can hold of the mode, so the work is done.
    if (!fUnixEAs) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - no Unix EAs\n");
        return 0;
    }
    int rcMode;
    // The attribute word from the earlier query tells folder from file when no mode is stored yet.
    const mode_t New = newMode(-1, pszNativePath, Mode, st.attr() & FILE_DIRECTORY ? S_IFDIR : S_IFREG, &rcMode);
    if (rcMode != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rcMode);
        return rcMode;
    }
    __LIBC_FSUNIXATTRIBSSETMODE EAs = modeList(New);
    EAOP2 EaOp2;
    if (unsigned rcEA = __libc_back_fsNativeSetEAs(-1, pszNativePath, reinterpret_cast<PFEA2LIST>(&EAs), &EaOp2);
        rcEA != NO_ERROR) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "__libc_back_fsNativeSetEAs('%s',,,,) -> %d, oError=%#lx\n",
                      pszNativePath, int(rcEA), EaOp2.oError);
        // A file system that answers that it has no EAs is no failure: the read-only attribute
        // already carries what it can. Other codes go back as errno values.
        if (rcEA != kEAsNotSupported) {
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", -__libc_native2errno(rcEA));
            return -__libc_native2errno(rcEA);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - Mode=%#o\n", New);
    return 0;
}

int __libc_Back_fsFileModeSet(const char *pszPath, mode_t Mode)
{
    return byPath(__func__, pszPath, kFollow, [=](const char *psz) { return __libc_back_fsNativeFileModeSet(psz, Mode); });
}

int __libc_Back_fsSymlinkModeSet(const char *pszPath, mode_t Mode)
{
    // With kNoFollow a symbolic link at the end of the path is itself the target.
    return byPath(__func__, pszPath, kNoFollow,
                  [=](const char *psz) { return __libc_back_fsNativeFileModeSet(psz, Mode); });
}

int __libc_Back_fsFileModeSetFH(int fh, mode_t Mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d Mode=%#o\n", fh, Mode);
    __LIBC_PFH pFH;
    const char *pszPath;
    int rc;
    // Directories go through the path form above and devices return 0 untouched; past this point
    // fh is a plain file.
    if (byKind(fh, &pFH, &pszPath, [=](const char *psz) { return __libc_back_fsNativeFileModeSet(psz, Mode); }, &rc)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    FILESTATUS3 fs;
    // Read first and written back last with only the attribute changed, so a handle that cannot be
    // queried fails before anything is modified.
    if (APIRET rcQuery = DosQueryFileInfo(HFILE(fh), FIL_STANDARD, &fs, sizeof(fs)); rcQuery != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", -__libc_native2errno(rcQuery));
        return -__libc_native2errno(rcQuery);
    }
    if (!__libc_gfNoUnix && pFH->pFsInfo && pFH->pFsInfo->fUnixEAs) {
        if (int rcRights = mayChangeMode(ownerOf(fh, pszPath)); rcRights != 0) {
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - not the owner\n", rcRights);
            return rcRights;
        }
        int rcMode;
        // S_IFREG is a sound default because byKind has already dealt with directories and
        // devices.
        const mode_t New = newMode(fh, pszPath, Mode, S_IFREG, &rcMode);
        if (rcMode != 0) {
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rcMode);
            return rcMode;
        }
        __LIBC_FSUNIXATTRIBSSETMODE EAs = modeList(New);
        EAOP2 EaOp2 = {nullptr, reinterpret_cast<PFEA2LIST>(&EAs), 0};
        // In a set call this level writes an EA list, despite the query in its name.
        APIRET rcEA = DosSetFileInfo(HFILE(fh), FIL_QUERYEASIZE, &EaOp2, sizeof(EaOp2));
        if (rcEA != NO_ERROR) {
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSetFileInfo(%d,,,,) -> %d, oError=%#lx\n", fh,
                          int(rcEA), EaOp2.oError);
            // The handle may lack the access that writing EAs needs, so the path is tried when
            // there is one. List and EAOP2 are built afresh, so the second call does not depend on
            // what the first left in them.
            if (rcEA != kEAsNotSupported && pszPath) {
                EAs = modeList(New);
                EaOp2 = {nullptr, reinterpret_cast<PFEA2LIST>(&EAs), 0};
                rcEA = DosSetPathInfo(pszPath, FIL_QUERYEASIZE, &EaOp2, sizeof(EaOp2), 0);
                if (rcEA != NO_ERROR)
                    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSetPathInfo('%s',,,,) -> %d, oError=%#lx\n",
                                  pszPath, int(rcEA), EaOp2.oError);
            }
            // rcEA now holds the result of the last attempt, so a successful retry by path clears
            // the first error.
            if (rcEA != NO_ERROR && rcEA != kEAsNotSupported) {
                __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", -__libc_native2errno(rcEA));
                return -__libc_native2errno(rcEA);
            }
        }
    }
    // Reached only once the MODE attribute is stored, unsupported or not applicable, so a failed
    // store returns with the read-only attribute unchanged.
    fs.attrFile = withReadOnly(fs.attrFile, Mode);
    if (APIRET rcSet = DosSetFileInfo(HFILE(fh), FIL_STANDARD, &fs, sizeof(fs)); rcSet != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", -__libc_native2errno(rcSet));
        return -__libc_native2errno(rcSet);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}

}  // extern "C"
