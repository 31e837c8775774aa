// The Unix attributes of the last component of a path, as the resolver
// read them on its way: a caller that describes the object the path names
// (stat, open) takes them from there instead of asking the file system a
// second time within the same call.
#pragma once

#include <os2.h>
#include <sys/stat.h>

namespace corvx0::sys {

struct LastAttribs {
    bool fHave;                 // the list below belongs to the resolved path
    union {
        FEA2LIST List;
        char ach[752];
    } u;
    // The status record of the resolved path at the level the status back
    // end asks first (12 or 2 where Unix attributes are kept, else 11 or 1).
    bool fHaveStatus;
    ULONG ulLevel;
    union {
        FILESTATUS3 st3;
        FILESTATUS4 st4;
        FILESTATUS3L st3L;
        FILESTATUS4L st4L;
    } Status;
};

// The level of that status record.
inline ULONG statusLevelOf(bool fUnixEAs, bool fLFS)
{
    return fUnixEAs ? (fLFS ? FIL_QUERYEASIZEL : FIL_QUERYEASIZE) : (fLFS ? FIL_STANDARDL : FIL_STANDARD);
}

}  // namespace corvx0::sys

// __libc_back_fsResolve that leaves the status record of the resolved
// path's last component in *pLast, and, when that component is followed
// and is no link, the full attribute list it read of it.
int __libc_back_fsResolveLast(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree,
                              corvx0::sys::LastAttribs *pLast);

// __libc_back_fsNativeFileStat with the attribute list the resolver read
// (pLast null or without one: asked for).
int __libc_back_fsNativeFileStatLast(const char *pszNativePath, struct stat *pStat,
                                     const corvx0::sys::LastAttribs *pLast);

// The records of a full attribute list (the answer of the attribute query
// in cbRoom bytes) into the struct stat, with the derived inode and device
// where the list has none; 0.
int __libc_back_fsUnixAttribsApply(const FEA2LIST *pList, unsigned cbRoom, const char *pszNativePath,
                                   struct stat *pStat);
