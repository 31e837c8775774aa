// Ids and credentials of the calling process: each back end is one request
// to the shared process manager, which keeps them in the process record so
// that children inherit them and other processes see them.
#include <errno.h>

#include <PellanLIBC/back_process.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>

namespace {

// Puts a log entry and exit record around each request that reads or changes an id, and hands the
// manager's result back unchanged. The getters run through getId, or getOwnId where a pid is
// given, while the setters open the record themselves and close it through logged. Nothing is
// cached here, and apart from the pid no argument is checked.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_PROCESS;

// The entry point passes its own __func__, so the log shows the public name instead of this
// helper's.
int getId(const char *pszFunction, __LIBC_SPMID enmId)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "\n");
    int id = __libc_spmGetId(enmId);
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", id);
    return id;
}

// The session and group ids are only known for the caller here.
int getOwnId(const char *pszFunction, pid_t pid, __LIBC_SPMID enmId)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pid=%d\n", pid);
    // With _sys_pid 42, pids 0 and 42 are looked up, while 43 gives -EACCES without asking the
    // manager.
    int id = pid == 0 || pid == _sys_pid ? __libc_spmGetId(enmId) : -EACCES;
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", id);
    return id;
}

// The manager's call stands in this function's argument list, so it has finished before the exit
// record is written.
int logged(unsigned uTS, const char *pszFunction, int rc)
{
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace

extern "C" int __libc_Back_processGetUid(void) { return getId(__func__, __LIBC_SPMID_UID); }
extern "C" int __libc_Back_processGetEffUid(void) { return getId(__func__, __LIBC_SPMID_EUID); }
extern "C" int __libc_Back_processGetGid(void) { return getId(__func__, __LIBC_SPMID_GID); }
extern "C" int __libc_Back_processGetEffGid(void) { return getId(__func__, __LIBC_SPMID_EGID); }

extern "C" int __libc_Back_processSetUid(uid_t uid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "uid=%u\n", uid);
    return logged(uTS, __func__, __libc_spmSetUid(uid));
}

// The three ids go in one request, so this layer has no half-made change to undo when it fails.
extern "C" int __libc_Back_processSetUidAll(uid_t ruid, uid_t euid, uid_t svuid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "ruid=%d euid=%d svuid=%d\n", ruid, euid, svuid);
    return logged(uTS, __func__, __libc_spmSetUidAll(ruid, euid, svuid));
}

extern "C" int __libc_Back_processSetGid(gid_t gid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "gid=%u\n", gid);
    return logged(uTS, __func__, __libc_spmSetGid(gid));
}

extern "C" int __libc_Back_processSetGidAll(gid_t rgid, gid_t egid, gid_t svgid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "rgid=%d egid=%d svgid=%d\n", rgid, egid, svgid);
    return logged(uTS, __func__, __libc_spmSetGidAll(rgid, egid, svgid));
}

extern "C" int __libc_Back_processGetSid(pid_t pid) { return getOwnId(__func__, pid, __LIBC_SPMID_SID); }
extern "C" int __libc_Back_processGetPGrp(pid_t pid) { return getOwnId(__func__, pid, __LIBC_SPMID_PGRP); }
