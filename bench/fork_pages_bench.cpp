// Pages through the fork handle between two processes against the host's
// memcpy, in one run: 16 MiB of committed memory sent with one DUPLICATE
// to a child (fork_calls pages-child) that applies it at the same address
// and answers with NEXT, against memcpy of 16 MiB between two buffers.
// Every page travels twice through the handle (into the buffer and out of
// it), so a third of the host's copy bandwidth is the aim.
#include <os2.h>
#include <string.h>

#include <string>

#include "side_by_side.h"

extern "C" {
struct ForkHandle {
    unsigned uVersion;
    int pidParent;
    int pidChild;
    unsigned cb;
    unsigned long hmtx, hevParent, hevChild;
    unsigned cmsecTimeout;
    void *pfnDoFork;
    unsigned auReserved[55];
    int (*pfnDuplicatePages)(ForkHandle *, void *, void *, unsigned);
    void *apfnRest[3 + 60];
    void *apvTail[13];
    int fFlushable;
    int enmStage;
};
static_assert(sizeof(ForkHandle) == 572);
int __libc_back_forkHandleCreate(size_t cb, ForkHandle **ppForkHandle);
int __libc_back_forkHandleNext(ForkHandle *pForkHandle);
void __libc_back_forkHandleClose(ForkHandle *pForkHandle);
}

namespace {

constexpr size_t kRange = 16u << 20;
constexpr size_t kHandle = 8u << 20;

enum class Side { Library, Host };

void pages(benchmark::State &state, Side side)
{
    char *pRange = nullptr;
    if (DosAllocMem(reinterpret_cast<PPVOID>(&pRange), kRange, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_ANY)) {
        state.SkipWithError("no memory");
        return;
    }
    memset(pRange, 0x5A, kRange);
    if (side == Side::Host) {
        static char *pTarget = static_cast<char *>(malloc(kRange));
        memset(pTarget, 0, kRange);
        for (auto _ : state) {
            memcpy(pTarget, pRange, kRange);
            benchmark::DoNotOptimize(pTarget);
        }
    } else {
        ForkHandle *h = nullptr;
        if (__libc_back_forkHandleCreate(kHandle, &h)) {
            state.SkipWithError("no handle");
            DosFreeMem(pRange);
            return;
        }
        h->enmStage = 1;  // the child opens the semaphores
        h->fFlushable = 1;
        char szTail[96];
        snprintf(szTail, sizeof(szTail), "pages-child 0x%lx 0x%lx 0x%lx", (unsigned long)h, (unsigned long)pRange,
                 (unsigned long)kRange);
        std::string args = std::string("fork_calls") + '\0' + szTail + '\0' + '\0';
        RESULTCODES rc = {};
        char szFail[64];
        if (DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc, FORK_CALLS) != NO_ERROR) {
            state.SkipWithError("no child");
            return;
        }
        for (auto _ : state) {
            if (h->pfnDuplicatePages(h, pRange, pRange + kRange, 0) || __libc_back_forkHandleNext(h)) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
        h->auReserved[0] = 1;
        __libc_back_forkHandleNext(h);
        __libc_back_forkHandleClose(h);
        PID pidEnded;
        RESULTCODES rcChild;
        DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rcChild, &pidEnded, PID(rc.codeTerminate));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRange));
    DosFreeMem(pRange);
}

constexpr SideBySideCase<Side> kCases[] = {
    {"pages16MiB", pages, false},
};

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, Side::Library, Side::Host);
    return runAndPrint(argc, argv, print);
}
