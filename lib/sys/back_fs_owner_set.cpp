// chown's back ends: owner and group live only in the UID and GID
// attributes, each critical unless its id is 0 or -1. A volume without
// Unix attributes keeps no owners: there the call only checks the file.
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

// Stores a file's owner and group as two records of one attribute list, so both ids go out in a
// single write. The calls by path and by descriptor all end in
// __libc_back_fsNativeFileOwnerSetCommon. It reads the present ids, asks mayChangeOwner about
// them, has ownerList build the records and hands these to __libc_back_fsNativeSetEAs. This test
// serves twice and both uses must agree: an id it accepts makes a record that is not critical, and
// only such records may fail to be stored without an error.
bool isRootOrNone(unsigned id)
{
    return id == 0 || id == unsigned(-1);
}

// The first pair holds the ids to store, the second the ids as the caller asked for them, and only
// the second decides whether a record is critical. With uid -1 on a file of owner 100 and gid 5,
// the Uid record holds 100 with flag 0 and the Gid record 5 with flag 0x80.
__LIBC_FSUNIXATTRIBSSETOWNER ownerList(uid_t uid, gid_t gid, uid_t uidArg, gid_t gidArg)
{
    __LIBC_FSUNIXATTRIBSSETOWNER l = {};
    l.cbList = sizeof(l);
    // The distance from the first record to the second. The Gid record's own offset stays 0 from
    // the initialiser, which ends the list.
    l.offUid = offsetof(__LIBC_FSUNIXATTRIBSSETOWNER, offGid) - offsetof(__LIBC_FSUNIXATTRIBSSETOWNER, offUid);
    // A record of a 32-bit binary value under a three-letter name.
#define OWNER_RECORD(prefix, pszName, id, idArg)                  \
    l.f##prefix##EA = isRootOrNone(idArg) ? 0 : 0x80;            \
    l.cb##prefix##Name = 3;                                      \
    l.cb##prefix##Value = 8;                                     \
    memcpy(l.sz##prefix##Name, pszName, 4);                      \
    l.us##prefix##Type = __LIBC_EAT_BINARY;                      \
    l.cb##prefix##Data = 4;                                      \
    l.u##prefix = id;
    // The value's 8 bytes are the type and length words of 2 bytes each and the 4-byte id. The
    // name length of 3 leaves out the terminator, though the copy of 4 bytes brings it along.
    OWNER_RECORD(Uid, __libc_gszUidEA, uid, uidArg)
    OWNER_RECORD(Gid, __libc_gszGidEA, gid, gidArg)
#undef OWNER_RECORD
    return l;
}

}  // namespace

extern "C" {

int __libc_back_fsNativeFileOwnerSetCommon(int hNative, const char *pszNativePath, int fUnixEAs, uid_t uid, gid_t gid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "hNative=%d pszNativePath=%s fUnixEAs=%d uid=%d gid=%d\n",
                                   hNative, pszNativePath ? pszNativePath : "<NULL>", fUnixEAs, int(uid), int(gid));
    // A failed query is reported before a refused permission. As no owner is stored here, the
    // permission is asked for as if the owner were 0.
    if (!fUnixEAs) {
        Status st;
        APIRET rc = pszNativePath ? st.query(pszNativePath, false, false)
                                  : DosQueryFileInfo(HFILE(hNative), FIL_STANDARD, &st.u.fs3, sizeof(st.u.fs3));
        const int rcErr = rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
        if (rcErr == 0 && mayChangeOwner(0, uid, gid) != 0) {
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EPERM\n");
            return -EPERM;
        }
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - no Unix EAs\n", rcErr);
        return rcErr;
    }
    struct stat st = {};
    // -ENOTSUP is let through, and the zeroed record then makes 0 the owner and group unless the
    // read stored others.
    if (int rc = __libc_back_fsUnixAttribsGet(hNative, pszNativePath, &st); rc != 0 && rc != -ENOTSUP) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    if (int rc = mayChangeOwner(st.st_uid, uid, gid); rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - not allowed\n", rc);
        return rc;
    }
    // Stands after the permission check, so a call that changes nothing can still be refused.
    if (uid == uid_t(-1) && gid == gid_t(-1)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - nothing to change\n");
        return 0;
    }
    // Both records are always written, so an id of -1 is replaced by the present one to keep it
    // unchanged.
    __LIBC_FSUNIXATTRIBSSETOWNER EAs = ownerList(uid == uid_t(-1) ? st.st_uid : uid, gid == gid_t(-1) ? st.st_gid : gid,
                                                 uid, gid);
    EAOP2 EaOp2;
    if (unsigned rc = __libc_back_fsNativeSetEAs(hNative, pszNativePath, reinterpret_cast<PFEA2LIST>(&EAs), &EaOp2);
        rc != NO_ERROR) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "__libc_back_fsNativeSetEAs('%s',,,,) -> %d, oError=%#lx\n",
                      pszNativePath ? pszNativePath : "<NULL>", int(rc), EaOp2.oError);
        // A volume that turns out not to take attributes is excused only if neither id needed
        // storing: uid 0 with gid -1 gives 0, uid 100 gives the error.
        if (rc != kEAsNotSupported || !isRootOrNone(uid) || !isRootOrNone(gid)) {
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", -__libc_native2errno(rc));
            return -__libc_native2errno(rc);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}

int __libc_back_fsNativeFileOwnerSet(const char *pszNativePath, uid_t uid, gid_t gid)
{
    if (isPipePath(pszNativePath))
        return -ENOENT;
    return __libc_back_fsNativeFileOwnerSetCommon(-1, pszNativePath, __libc_back_fsInfoSupportUnixEAs(pszNativePath),
                                                  uid, gid);
}

int __libc_Back_fsFileOwnerSet(const char *pszPath, uid_t uid, gid_t gid)
{
    return byPath(__func__, pszPath, kFollow,
                  [=](const char *psz) { return __libc_back_fsNativeFileOwnerSet(psz, uid, gid); });
}

int __libc_Back_fsSymlinkOwnerSet(const char *pszPath, uid_t uid, gid_t gid)
{
    return byPath(__func__, pszPath, kNoFollow,
                  [=](const char *psz) { return __libc_back_fsNativeFileOwnerSet(psz, uid, gid); });
}

int __libc_Back_fsFileOwnerSetFH(int fh, uid_t uid, gid_t gid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d uid=%d gid=%d\n", fh, int(uid), int(gid));
    __LIBC_PFH pFH;
    const char *pszPath;
    int rc;
    // A true result means that byKind has dealt with the descriptor and set rc. Otherwise the
    // native handle is used, and a missing pFsInfo counts as no Unix attributes.
    if (!byKind(fh, &pFH, &pszPath, [=](const char *psz) { return __libc_back_fsNativeFileOwnerSet(psz, uid, gid); },
                &rc))
        rc = __libc_back_fsNativeFileOwnerSetCommon(fh, pszPath, !__libc_gfNoUnix && pFH->pFsInfo && pFH->pFsInfo->fUnixEAs,
                                                    uid, gid);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
