// The process's own record in the shared process manager.
//
// A record of this process alone, holding its ids, never shared with
// other processes.
#include <os2/infoseg.h>
#include <PellanLIBC/startup_services.h>

struct __libc_SPMProcess {
    unsigned pid;
    unsigned ppid;
};

namespace {

__libc_SPMProcess gSelf;

}  // namespace

extern "C" __libc_SPMProcess *__libc_spmSelf(void)
{
    if (!gSelf.pid) {
        PLINFOSEG pLIS = os2LocalInfo();
        gSelf.pid = pLIS->pidCurrent;
        gSelf.ppid = pLIS->pidParent;
    }
    return &gSelf;
}
