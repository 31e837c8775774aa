// Ids and credentials of the caller's record, the permission predicates
// built on them, and the SysV permission check. The credentials live in
// memory every process of the library can write: they are advisory.
#include <sys/ipc.h>

#include "sys/sharedpm_internal.h"

namespace {

// Reads and changes the ids in the caller's own process record and answers permission questions
// from them. The getter and the setters run through withSelf, which holds the lock and gives -1
// when there is no record; the predicates fetch the record through __libc_spmSelf. Answers are 0
// for yes or done and -1 for no, so they must not be used as booleans. Root means an effective
// user id of 0, for group changes too.
constexpr unsigned kUnchanged = ~0u;

// Stores each of the three values that is not -1; without root each must
// equal one of the current three, else nothing changes.
int setAll(unsigned *pau, unsigned uReal, unsigned uEffective, unsigned uSaved, bool fRoot)
{
    const unsigned auNew[3] = {uReal, uEffective, uSaved};
    if (!fRoot)
        for (unsigned u : auNew)
            if (u != kUnchanged && u != pau[0] && u != pau[1] && u != pau[2])
                return -1;
    // The new values do not depend on what is stored meanwhile, so ids can be swapped: 100, 200,
    // 300 with a request of 200, 100, -1 becomes 200, 100, 300.
    for (int i = 0; i < 3; ++i)
        if (auNew[i] != kUnchanged)
            pau[i] = auNew[i];
    return 0;
}

// Root sets all three ids; others change only the effective one, to the real or saved id. From
// 100, 200, 300 a request for 300 gives 100, 300, 300, while 200 is refused.
int setOne(unsigned *pau, unsigned u, bool fRoot)
{
    if (fRoot) {
        pau[0] = pau[1] = pau[2] = u;
        return 0;
    }
    if (u != pau[0] && u != pau[2])
        return -1;
    pau[1] = u;
    return 0;
}

// Tests the effective group and the group list; the real group id alone does not count.
bool isMember(const __LIBC_SPMPROCESS *pSelf, unsigned gid)
{
    if (gid == pSelf->egid)
        return true;
    for (unsigned g : pSelf->agidGroups)
        if (g == gid)
            return true;
    return false;
}

// The user ids and the group ids lie in three consecutive fields each.
unsigned *uids(__LIBC_PSPMPROCESS p)
{
    return &p->uid;
}

unsigned *gids(__LIBC_PSPMPROCESS p)
{
    return &p->gid;
}

// Reads gpSPMSelf inside the lock, so fn works on the record with the lock held.
template <typename Fn>
int withSelf(Fn fn)
{
    return spmUnderLock(
        [fn] {
            __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
            return pSelf ? fn(pSelf) : -1;
        },
        -1);
}

}  // namespace

// The setters index from the first id, so the saved id must lie two 4-byte fields behind it.
static_assert(offsetof(__LIBC_SPMPROCESS, svuid) == offsetof(__LIBC_SPMPROCESS, uid) + 8);
static_assert(offsetof(__LIBC_SPMPROCESS, svgid) == offsetof(__LIBC_SPMPROCESS, gid) + 8);

extern "C" {

int __libc_spmGetId(__LIBC_SPMID enmId)
{
    // The unsigned comparison turns away negative values as well.
    if (unsigned(enmId) > __LIBC_SPMID_SVGID)
        return -1;
    return withSelf([enmId](__LIBC_PSPMPROCESS p) -> int {
        switch (enmId) {
        case __LIBC_SPMID_PID:
            return p->pid;
        case __LIBC_SPMID_PPID:
            return p->pidParent;
        case __LIBC_SPMID_SID:
            return p->sid;
        case __LIBC_SPMID_PGRP:
            return p->pgrp;
        case __LIBC_SPMID_UID:
            return int(p->uid);
        case __LIBC_SPMID_EUID:
            return int(p->euid);
        case __LIBC_SPMID_SVUID:
            return int(p->svuid);
        case __LIBC_SPMID_GID:
            return int(p->gid);
        case __LIBC_SPMID_EGID:
            return int(p->egid);
        default:
            return int(p->svgid);
        }
    });
}

int __libc_spmSetUid(unsigned uid)
{
    return withSelf([uid](__LIBC_PSPMPROCESS p) { return setOne(uids(p), uid, p->euid == 0); });
}

// The privilege comes from the effective user id, not from the group.
int __libc_spmSetGid(unsigned gid)
{
    return withSelf([gid](__LIBC_PSPMPROCESS p) { return setOne(gids(p), gid, p->euid == 0); });
}

int __libc_spmSetUidAll(unsigned ruid, unsigned euid, unsigned svuid)
{
    return withSelf(
        [ruid, euid, svuid](__LIBC_PSPMPROCESS p) { return setAll(uids(p), ruid, euid, svuid, p->euid == 0); });
}

int __libc_spmSetGidAll(unsigned rgid, unsigned egid, unsigned svgid)
{
    return withSelf(
        [rgid, egid, svgid](__LIBC_PSPMPROCESS p) { return setAll(gids(p), rgid, egid, svgid, p->euid == 0); });
}

int __libc_spmIsSuperUser(void)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    return pSelf && pSelf->euid == 0 ? 0 : -1;
}

int __libc_spmCanSee(__LIBC_PSPMPROCESS pProcess)
{
    (void)pProcess;
    return 0;
}

// Allowed for root, or when the target's effective user id equals the caller's effective or real
// one.
int __libc_spmCanModify(__LIBC_PSPMPROCESS pProcess)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return -1;
    return pSelf->euid == 0 || pProcess->euid == pSelf->euid || pProcess->euid == pSelf->uid ? 0 : -1;
}

int __libc_spmIsGroupMember(unsigned gid)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    return pSelf && isMember(pSelf, gid) ? 0 : -1;
}

// Mode carries the wanted rights in the owner's bits and is shifted to the class that applies.
// With a mode of 0640, a group member asking for 0400 tests 0040 and passes; anyone else tests
// 0004 and fails unless root.
int __libc_spmCanIPC(struct ipc_perm *pPerm, unsigned Mode)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return -1;
    if (pSelf->euid != pPerm->cuid && pSelf->euid != pPerm->uid) {
        // Control operations are kept to the owner, the creator and root, whatever the mode bits
        // say.
        if (Mode & IPC_M)
            return pSelf->euid == 0 ? 0 : -1;
        Mode >>= 3;
        if (!isMember(pSelf, pPerm->gid) && !isMember(pSelf, pPerm->cgid))
            Mode >>= 3;
    } else if (Mode & IPC_M) {
        return 0;
    }
    // Every requested bit must be present; a partial match is not enough.
    return (Mode & unsigned(pPerm->mode)) == Mode || pSelf->euid == 0 ? 0 : -1;
}

}  // extern "C"
