// Writing an FEA2 list to a file by handle or by path. A path refused
// because the file is open elsewhere is written through an open of its
// own that denies nothing.
#include <string.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/unixattribs.h>

namespace {
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr unsigned kMaxList = 0x10000 + 0x200;     // the longest list OS/2 takes, with room
}  // namespace

extern "C" unsigned __libc_back_fsNativeSetEAs(int hNative, const char *pszNativePath, const FEA2LIST *pEAs,
                                               EAOP2 *pEaOp2)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "hNative=%d pszNativePath=%s pEAs=%p pEaOp2=%p\n",
                                   hNative, pszNativePath ? pszNativePath : "<NULL>", pEAs, pEaOp2);
    // OS/2 may change the list it is given: it gets an aligned copy, and
    // the caller's list stays as it was for a second attempt.
    unsigned cbList = unsigned(pEAs->cbList);
    if (cbList < sizeof(ULONG) || cbList > kMaxList) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - bad list size %u\n", ERROR_EA_LIST_INCONSISTENT,
                        cbList);
        return ERROR_EA_LIST_INCONSISTENT;
    }
    auto *pCopy = static_cast<FEA2LIST *>(__builtin_alloca((cbList + 3) & ~3u));
    memcpy(pCopy, pEAs, cbList);
    *pEaOp2 = {nullptr, pCopy, 0};
    APIRET rc = hNative != -1 ? DosSetFileInfo(HFILE(hNative), FIL_QUERYEASIZE, pEaOp2, sizeof(EAOP2))
                              : DosSetPathInfo(pszNativePath, FIL_QUERYEASIZE, pEaOp2, sizeof(EAOP2), 0);
    if ((rc == ERROR_ACCESS_DENIED || rc == ERROR_SHARING_VIOLATION) && pszNativePath && *pszNativePath) {
        HFILE hFile;
        ULONG ulAction;
        constexpr ULONG fOpen = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
        constexpr ULONG fMode = OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY;
        APIRET rcOpen = __libc_gfHaveLFS ? SafeDosOpenL(pszNativePath, &hFile, &ulAction, 0, 0, fOpen, fMode, nullptr)
                                         : SafeDosOpen(pszNativePath, &hFile, &ulAction, 0, 0, fOpen, fMode, nullptr);
        if (rcOpen == NO_ERROR) {
            memcpy(pCopy, pEAs, cbList);
            *pEaOp2 = {nullptr, pCopy, 0};
            rc = DosSetFileInfo(hFile, FIL_QUERYEASIZE, pEaOp2, sizeof(EAOP2));
            DosClose(hFile);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", int(rc));
    return rc;
}
