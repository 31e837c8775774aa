// The heap vote: each module says at its start-up whether it can live with
// a default heap in high memory; the program's start-up closes the vote.
#include <PellanLIBC/logging.h>

#include "default_heaps.h"
#include "heap_log.h"

namespace {

enum HeapVote {
    enmHigh = 0,            // open, no objection to high memory
    enmLow = 1,             // open, some module needs the default heap in low memory
    enmResultLow = 2,       // closed: low memory
    enmResultHigh = 4       // closed: high memory
};

volatile int gHeapVote = enmHigh;

bool voteOpen() { return gHeapVote == enmHigh || gHeapVote == enmLow; }

}  // namespace

int umHeapVoteResult()
{
    return voteOpen() ? -1 : gHeapVote == enmResultHigh ? 1 : 0;
}

extern "C" {

void __libc_HeapVote(int fDefaultHeapInHighMem)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "fDefaultHeapInHighMem=%d\n",
                                   fDefaultHeapInHighMem);
    umHeapLogSettle();
    if (!fDefaultHeapInHighMem && voteOpen())
        gHeapVote = enmLow;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "enmResult=%d\n", gHeapVote);
}

void __libc_HeapEndVoting(void)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    __LIBC_ASSERTM(__LIBC_LOG_GRP_HEAP, voteOpen(), "The heap vote was closed twice\n");
    if (voteOpen())
        gHeapVote = gHeapVote == enmHigh ? enmResultHigh : enmResultLow;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "enmResult=%d\n", gHeapVote);
}

int __libc_HeapGetResult(void)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    if (voteOpen()) {
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__,
                             "ret -1 - voting is still open\n");
        return -1;
    }
    int rc = umHeapVoteResult();
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
