// The log's two fork routines called directly, with a fork handle whose
// invoke service only records what it is asked to send: the parent's
// callback, then the child's relocation onto other handle and mutex
// numbers. Reports what it saw on standard output.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/logging.h>

#include "../../../platform/programs/mem_args.h"

extern "C" {
int __libc_logForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
int __libc_logForkChildRelocate(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg);
}

namespace {

struct InstanceCopy {
    ULONG hmtx;
    ULONG hFile;
    void *pGroups;
};

unsigned gcInvoked;
size_t gcbArg;
InstanceCopy gArg;
void *gpfnInvoked;

int recordInvoke(__LIBC_PFORKHANDLE, int (*pfn)(__LIBC_PFORKHANDLE, void *, size_t), void *pvArg, size_t cbArg)
{
    ++gcInvoked;
    gpfnInvoked = reinterpret_cast<void *>(pfn);
    gcbArg = cbArg;
    if (cbArg == sizeof(gArg))
        gArg = *static_cast<InstanceCopy *>(pvArg);
    return 5;
}

void outNumber(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

bool isOpen(HFILE h)
{
    ULONG state;
    return DosQueryFHState(h, &state) == NO_ERROR;
}

}  // namespace

int main()
{
    __LIBC_FORKHANDLE fh = {};
    fh.pfnInvoke = recordInvoke;
    char mode[16];
    argWord(0, mode, sizeof(mode));
    if (sameText(mode, "noinstance")) {
        // Run without LIBC_LOGGING: there is no instance to send.
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, "forktest", "first\n");
        outNumber("no_instance", __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT));
        outNumber("invoked", gcInvoked);
        outNumber("relocate", __libc_logForkChildRelocate(&fh, &gArg, sizeof(gArg)));
        out("done\n");
        return 0;
    }

    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, "forktest", "first\n");
    outNumber("other_op", __libc_logForkParent(&fh, __LIBC_FORK_OP_FORK_PARENT));
    outNumber("invoked_other_op", gcInvoked);
    outNumber("exec_parent", __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT));
    outNumber("invoked", gcInvoked);
    outNumber("same_routine", gpfnInvoked == reinterpret_cast<void *>(&__libc_logForkChildRelocate));
    outNumber("cb", gcbArg);
    InstanceCopy child = gArg;
    outNumber("file", child.hFile);
    outNumber("mutex", child.hmtx);

    // The "parent" had the log at other numbers; reaching its mutex takes
    // more than two chunks of parked mutexes.
    InstanceCopy parent = {0x10000 | 300, 19, child.pGroups};
    outNumber("wrong_size", __libc_logForkChildRelocate(&fh, &parent, 8));
    outNumber("relocate", __libc_logForkChildRelocate(&fh, &parent, sizeof(parent)));
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, "forktest", "after\n");
    __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT);
    outNumber("new_file", gArg.hFile);
    outNumber("new_mutex", gArg.hmtx);
    outNumber("old_open", isOpen(child.hFile));
    ULONG state = 0;
    DosQueryFHState(gArg.hFile, &state);
    outNumber("new_state", state);
    // The parked mutexes are gone again: the next one takes the lowest
    // number.
    HMTX hmtx = 0;
    DosCreateMutexSem(nullptr, &hmtx, 0, FALSE);
    outNumber("next_mutex_below", hmtx < parent.hmtx);
    DosCloseMutexSem(hmtx);

    // A parent mutex that creating mutexes cannot reach.
    InstanceCopy unreachable = {0x3000, gArg.hFile, child.pGroups};
    outNumber("unreachable", __libc_logForkChildRelocate(&fh, &unreachable, sizeof(unreachable)));
    __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT);
    outNumber("kept_mutex", gArg.hmtx);
    out("done\n");
    return 0;
}
