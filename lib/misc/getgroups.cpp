// The supplementary group list of the process: kept here, in the heap,
// and consulted by nothing else in the library. Only a process with the
// effective user id 0 may set it.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
// The most groups a list may hold.
constexpr int kMaxGroups = 65536;

gid_t *gpaGroups;     // the ids, then -1
int gcGroups;         // the number of ids

}  // namespace

int getgroups(int cMax, gid_t *paGroups)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "cMax=%d paGroups=%p\n", cMax, paGroups);
    if (cMax < 0)
        return corvx0::frontEndResult(uTS, kGroup, __func__, -EINVAL);
    if (cMax == 0)
        return corvx0::frontEndResult(uTS, kGroup, __func__, gcGroups);
    int c = cMax < gcGroups ? cMax : gcGroups;
    if (c)
        memcpy(paGroups, gpaGroups, size_t(c) * sizeof(gid_t));
    return corvx0::frontEndResult(uTS, kGroup, __func__, c);
}

int setgroups(int cGroups, const gid_t *paGroups)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "cGroups=%d paGroups=%p\n", cGroups, paGroups);
    if (cGroups < 0 || cGroups > kMaxGroups)
        return corvx0::frontEndResult(uTS, kGroup, __func__, -EINVAL);
    if (__libc_Back_processGetEffUid() != 0)
        return corvx0::frontEndResult(uTS, kGroup, __func__, -EPERM);
    auto *pa = static_cast<gid_t *>(realloc(gpaGroups, (size_t(cGroups) + 1) * sizeof(gid_t)));
    if (!pa)
        return corvx0::frontEndResult(uTS, kGroup, __func__, -errno);
    if (cGroups)
        memcpy(pa, paGroups, size_t(cGroups) * sizeof(gid_t));
    pa[cGroups] = gid_t(-1);
    gpaGroups = pa;
    gcGroups = cGroups;
    return corvx0::frontEndResult(uTS, kGroup, __func__, 0);
}
