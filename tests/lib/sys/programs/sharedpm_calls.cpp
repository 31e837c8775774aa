// The shared process manager's area in a program of the runtime, chosen
// by the first word of the command tail; results are "key=hex" lines.
//   check         the consistency check, verbose
//   header        the area's size, place and first records
//   churn SEED N  N rounds of random allocations and frees, each round
//                 followed by a check; the count of rounds that failed
//   hold          takes the lock, says "locked" and waits to be killed
//   garbage       the same after writing garbage over the pool's links
//   fault         takes the lock and reads address 0
//   loop          allocates and frees for ever, counting its rounds in "round"
//   after-exit    asks for the lock from an exit-list routine that runs
//                 after the manager's clean-up
//   exhaust PID   plants an unreferenced embryo of the process PID, then
//                 allocates until the pool is empty
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/sharedpm.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

unsigned gSeed;

unsigned nextRandom()
{
    gSeed ^= gSeed << 13;
    gSeed ^= gSeed >> 17;
    gSeed ^= gSeed << 5;
    return gSeed;
}

void waitForever()
{
    char c;
    ULONG n;
    for (;;)
        DosRead(HF_STDIN, &c, 1, &n);
}

void check()
{
    outKey("check", ULONG(__libc_SpmCheck(0, 1)));
}

void header()
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr = nullptr;
    outKey("lock", ULONG(__libc_spmLock(&reg, &pHdr)));
    outKey("area", ULONG(pHdr));
    outKey("version", pHdr->uVersion);
    outKey("cb", pHdr->cb);
    outKey("cbFree", pHdr->cbFree);
    outKey("cbProcess", pHdr->cbProcess);
    outKey("tcpip", ULONG(pHdr->pTcpip) - ULONG(pHdr));
    outKey("cSockets", pHdr->pTcpip->cSockets);
    outKey("cSigFree", pHdr->cSigFree);
    outKey("cSigMaxActive", pHdr->cSigMaxActive);
    outKey("hevNotify", pHdr->hevNotify != 0);
    outKey("creator", ULONG(pHdr->pidCreate));
    outKey("year", pHdr->dtCreate.year);
    unsigned cNonZero = 0;
    for (unsigned i = sizeof(*pHdr); i < __LIBC_SPM_POOL_OFFSET; ++i)
        cNonZero += reinterpret_cast<unsigned char *>(pHdr)[i] != 0;
    outKey("reserved_nonzero", cNonZero);
    outKey("unlock", ULONG(__libc_spmUnlock(&reg)));
}

void churn()
{
    gSeed = parseNumber(commandArgument()) | 1;
    ULONG cRounds = parseNumber(nextWord(commandArgument()));
    void *apv[64] = {};
    ULONG cBad = 0, cFailed = 0;
    for (ULONG iRound = 0; iRound < cRounds; ++iRound) {
        for (int i = 0; i < 16; ++i) {
            unsigned iSlot = nextRandom() % 64;
            if (apv[iSlot]) {
                cFailed += __libc_spmFree(apv[iSlot]) != 0;
                apv[iSlot] = nullptr;
            } else {
                size_t cb = 1 + nextRandom() % (nextRandom() % 4 ? 100 : 3000);
                apv[iSlot] = __libc_spmAlloc(cb);
                if (apv[iSlot])
                    memset(apv[iSlot], 0xA5, cb);
                else
                    ++cFailed;
            }
        }
        cBad += __libc_SpmCheck(0, 0) != 0;
    }
    for (void *pv : apv)
        cFailed += __libc_spmFree(pv) != 0;
    outKey("bad_rounds", cBad);
    outKey("failed", cFailed);
}

void hold(bool fGarbage)
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr = nullptr;
    outKey("lock", ULONG(__libc_spmLock(&reg, &pHdr)));
    if (fGarbage) {
        // Links of the first free chunk and of the last chunk point astray.
        pHdr->pPoolFreeHead->cb += 8;
        pHdr->pPoolTail->pPrev = reinterpret_cast<__LIBC_PSPMPOOLCHUNK>(0x1234);
    }
    out("locked\n");
    waitForever();
}

void fault()
{
    __LIBC_SPMXCPTREGREC reg;
    outKey("lock", ULONG(__libc_spmLock(&reg, nullptr)));
    out("locked\n");
    outKey("read", *reinterpret_cast<volatile ULONG *>(0));
    out("survived\n");
}

void loop()
{
    gSeed = 0x9E3779B9;
    void *apv[16] = {};
    for (ULONG i = 0;; ++i) {
        unsigned iSlot = nextRandom() % 16;
        if (apv[iSlot]) {
            __libc_spmFree(apv[iSlot]);
            apv[iSlot] = nullptr;
        } else {
            size_t cb = 1 + nextRandom() % 600;
            apv[iSlot] = __libc_spmAlloc(cb);
        }
        if (!(i & 63))
            outKey("round", i >> 6);
    }
}

void APIENTRY requestAfterCleanup(ULONG)
{
    errno = 0;
    void *pv = __libc_spmAlloc(16);
    outKey("late_alloc", ULONG(pv));
    outKey("late_errno", ULONG(errno));
    errno = 0;
    outKey("late_check", ULONG(__libc_SpmCheck(0, 0)));
    outKey("late_check_errno", ULONG(errno));
    DosExitList(EXLST_EXIT, nullptr);
}

void afterExit()
{
    void *pv = __libc_spmAlloc(16);
    outKey("early_alloc", pv != nullptr);
    outKey("early_free", ULONG(__libc_spmFree(pv)));
    outKey("exitlist", DosExitList(EXLST_ADD | (0x99 << 8), requestAfterCleanup));
}

// An embryo record of a process that is gone, stamped just now.
void plantEmbryo(__LIBC_PSPMHEADER pHdr, int pid)
{
    auto *p = static_cast<__LIBC_PSPMPROCESS>(__libc_spmAllocLocked(pHdr->cbProcess));
    memset(p, 0, pHdr->cbProcess);
    p->uVersion = __LIBC_SPM_VERSION;
    p->enmState = __LIBC_PROCSTATE_EMBRYO;
    p->pid = pid;
    p->pidParent = 1;
    p->ppvModuleTail = &p->pvModuleHead;
    p->ppChildNotifyTail = &p->pChildNotifyHead;
    p->cPoolPointers = 2;
    p->uTimestamp = os2MsCount();
    p->pNext = pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO];
    if (p->pNext)
        p->pNext->pPrev = p;
    pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO] = p;
}

void exhaust()
{
    int pidDead = int(parseNumber(commandArgument()));
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr = nullptr;
    outKey("lock", ULONG(__libc_spmLock(&reg, &pHdr)));
    plantEmbryo(pHdr, pidDead);
    outKey("embryo", pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO] != nullptr);
    ULONG cBlocks = 0;
    static const size_t acb[] = {4096, 16};
    for (size_t cb : acb)
        while (__libc_spmAllocLocked(cb))
            ++cBlocks;
    outKey("blocks", cBlocks);
    outKey("embryo_after", pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO] != nullptr);
    outKey("cSigFree", pHdr->cSigFree);
    outKey("unlock", ULONG(__libc_spmUnlock(&reg)));
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

}  // namespace

int main()
{
    if (commandIs("check"))
        check();
    else if (commandIs("header"))
        header();
    else if (commandIs("churn"))
        churn();
    else if (commandIs("hold"))
        hold(false);
    else if (commandIs("garbage"))
        hold(true);
    else if (commandIs("fault"))
        fault();
    else if (commandIs("loop"))
        loop();
    else if (commandIs("after-exit"))
        afterExit();
    else if (commandIs("exhaust"))
        exhaust();
    else
        out("unknown command\n");
    return 0;
}
