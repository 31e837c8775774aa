// The target of a symbolic link: the text of its SYMLINK attribute.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>
#include "fs_ea_records.h"

namespace {
// Queries the one attribute by path into a stack buffer, lets fsea::symlinkOf judge the returned
// list, and copies the target out. The result is the number of bytes copied or a negative errno: a
// failed query is mapped from its OS/2 code, a file without the attribute gives -EINVAL and a
// malformed one -EFTYPE.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr unsigned kFea2Buffer = 321;
}  // namespace

extern "C" int __libc_back_fsNativeSymlinkRead(const char *pszNativePath, char *pachBuf, unsigned cchBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszNativePath=%s pachBuf=%p cchBuf=%u\n",
                                   pszNativePath, pachBuf, cchBuf);
    union {
        FEA2LIST List;
        char ach[kFea2Buffer];
    } u;
    // The query takes the room for its answer from cbList, so this must be set before the call.
    u.List.cbList = kFea2Buffer;
    EAOP2 EaOp2 = {(PGEA2LIST)&gGEA2ListSymlink, &u.List, 0};
    if (APIRET rc = DosQueryPathInfo(pszNativePath, FIL_QUERYEASFROMLIST, &EaOp2, sizeof(EaOp2)); rc != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "DosQueryPathInfo(%s) -> %d!\n", pszNativePath, int(rc));
        return -__libc_native2errno(rc);
    }
    fsea::LinkValue Value;
    switch (fsea::symlinkOf(&u.List, kFea2Buffer, &Value)) {
    case fsea::Link::None:
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL - %s is not a symlink!\n", pszNativePath);
        return -EINVAL;
    case fsea::Link::Bad:
        __libc_LogLeave(uTS, nullptr, kGroup, __func__,
                        "ret -EFTYPE - Invalid symlink EA! type=%x len=%d cbValue=%d *pszSymlink=%c pszNativePath='%s'\n",
                        Value.usType, int(Value.cbData), int(Value.cbValue), Value.chFirst ? Value.chFirst : ' ',
                        pszNativePath);
        return -EFTYPE;
    case fsea::Link::Target:
        break;
    }
    unsigned cch = Value.cbData;
    // A short buffer truncates rather than fails: a 20-byte target with cchBuf 8 gives 8 bytes and
    // returns 8, so a result equal to cchBuf may be incomplete.
    if (cchBuf < cch) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__,
                      "Buffer to small. %d bytes required, %d bytes available. pszSymlink='%.*s' pszNativePath='%s'\n",
                      int(cch), int(cchBuf), int(cch), Value.pchTarget, pszNativePath);
        cch = cchBuf;
    }
    // No terminator is written; the caller has only the returned length to go by.
    memcpy(pachBuf, Value.pchTarget, cch);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", int(cch));
    return int(cch);
}
