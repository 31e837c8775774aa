// The calls that change the user and group identities; the back ends judge
// what the caller may do. -1 in a set-all call leaves that id as it is.
#include <unistd.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Each public call logs its arguments, passes the ids to a process back end and returns what
// corvx0::frontEndResult makes of the back end's code. setuid and setgid have back ends of their
// own, while the real, effective and saved variants are one-line wrappers that fill the three
// slots of setUids or setGids. This layer neither checks nor stores an id.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
// Fills the slots a wrapper's caller did not name. An id of -1 from the caller is the same value,
// so the two cannot be told apart further down.
constexpr unsigned kKeep = unsigned(-1);

// pszFunction is the wrapper's own __func__, so the log names the public call and not this helper.
int setUids(const char *pszFunction, unsigned uReal, unsigned uEffective, unsigned uSaved)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "ruid=%d euid=%d svuid=%d\n", int(uReal),
                                   int(uEffective), int(uSaved));
    return corvx0::frontEndResult(uTS, kGroup, pszFunction,
                                  __libc_Back_processSetUidAll(uid_t(uReal), uid_t(uEffective), uid_t(uSaved)));
}

int setGids(const char *pszFunction, unsigned uReal, unsigned uEffective, unsigned uSaved)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "rgid=%d egid=%d svgid=%d\n", int(uReal),
                                   int(uEffective), int(uSaved));
    return corvx0::frontEndResult(uTS, kGroup, pszFunction,
                                  __libc_Back_processSetGidAll(gid_t(uReal), gid_t(uEffective), gid_t(uSaved)));
}

}  // namespace

int setuid(uid_t uid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "uid=%d\n", int(uid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_processSetUid(uid));
}

int setgid(gid_t gid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "gid=%d\n", int(gid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_processSetGid(gid));
}

int seteuid(uid_t euid) { return setUids(__func__, kKeep, euid, kKeep); }
// For example, setreuid(-1, 100) arrives as real -1, effective 100, saved -1, so only the
// effective id is set.
int setreuid(uid_t ruid, uid_t euid) { return setUids(__func__, ruid, euid, kKeep); }
int setresuid(uid_t ruid, uid_t euid, uid_t svuid) { return setUids(__func__, ruid, euid, svuid); }
int setruid(uid_t ruid) { return setUids(__func__, ruid, kKeep, kKeep); }

int setegid(gid_t egid) { return setGids(__func__, kKeep, egid, kKeep); }
int setregid(gid_t rgid, gid_t egid) { return setGids(__func__, rgid, egid, kKeep); }
int setresgid(gid_t rgid, gid_t egid, gid_t svgid) { return setGids(__func__, rgid, egid, svgid); }
int setrgid(gid_t rgid) { return setGids(__func__, rgid, kKeep, kKeep); }
