// The fork engine's module records, callback sets and fork handle in
// programs of the runtime, chosen by the first word of the command tail;
// results are "key=hex" lines.
//   sets            the set forms, their order and their results
//   modules         registration, deregistration and the module runner
//   register-late   registrations from an exit-list routine that runs after
//                   the shared process manager's clean-up
//   limits          the handle's services refusing what cannot be sent
//   packets-parent  creates a handle, starts "packets-child" and sends it
//                   memory, an invoke and NEXT
//   packets-child H R  opens the handle H (R: the first region's address,
//                   which must match), applies what arrives and reports
//   pages-child H A CB  allocates CB bytes at A, opens the handle H and
//                   takes in batch after batch, answering each with NEXT,
//                   until the parent sets the handle's first reserved word
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/sharedpm.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

// ---- callback sets

char gachOrder[32];
// Number of letters in gachOrder. At most 31 of the 32 bytes are used, so the array stays a
// terminated string.
unsigned gcOrder;

// The letter and the result are template arguments because a callback gets only the handle and the
// operation. Each instantiation is a separate function that can identify itself.
template <char Id, int Result>
int callback(__LIBC_PFORKHANDLE, __LIBC_FORKOP)
{
    if (gcOrder < sizeof(gachOrder) - 1)
        gachOrder[gcOrder++] = Id;
    return Result;
}

// The sets list these records out of sequence, so the printed letters show the order in which they
// ran. 0x7FFFFFFF and 0x80000000 are neighbours as unsigned numbers but the two extremes as signed
// ones, so a sort on this field gives a different order for each reading.
__LIBC_FORKCALLBACK gA = {callback<'a', 0>, 0x7FFFFFFF};
__LIBC_FORKCALLBACK gB = {callback<'b', 0>, 0x80000000};
__LIBC_FORKCALLBACK gC = {callback<'c', 0>, 0x10};
// Two different positive results and, in gFail4, a negative one, so that the "_rc" line shows
// which of several results a run hands back.
__LIBC_FORKCALLBACK gWarn2 = {callback<'2', 2>, 3};
__LIBC_FORKCALLBACK gWarn5 = {callback<'5', 5>, 2};
__LIBC_FORKCALLBACK gFail4 = {callback<'4', -4>, 2};
__LIBC_FORKCALLBACK gLater = {callback<'z', 0>, 1};

// Runs a set and reports its result and the order of the calls.
void runSet(const char *pszKey, __LIBC_PFORKCALLBACK *papSet)
{
    gcOrder = 0;
    // Clears the whole array, not just the count: a run with fewer calls would otherwise print
    // letters left by the one before.
    memset(gachOrder, 0, sizeof(gachOrder));
    // Sorts the caller's array in place, so a second runSet over the same array starts from the
    // order the first one left.
    __libc_back_forkSetSort(papSet);
    // The null handle is enough here because callback() ignores its arguments.
    int rc = __libc_back_forkSetRun(papSet, nullptr, __LIBC_FORK_OP_FORK_CHILD);
    // The longest key, "counted_at_marker" with "_order", takes 24 of the 40 bytes with its
    // terminator.
    char szKey[40];
    strcpy(szKey, pszKey);
    strcat(szKey, "_rc");
    outKey(szKey, ULONG(rc));
    strcpy(szKey, pszKey);
    strcat(szKey, "_order");
    out(szKey);
    out("=");
    // A dash stands for a set in which no callback ran.
    out(gachOrder[0] ? gachOrder : "-");
    out("\n");
}

void sets()
{
    // The arrays hold void pointers because the first slots carry marker numbers instead of
    // callback records. This form ends at the null entry.
    void *apvTerminated[] = {reinterpret_cast<void *>(0xFFFFFFFE), &gA, &gC, &gB, nullptr};
    runSet("terminated", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvTerminated));
    // No null ends this form: the count of 4 covers the marker and the three callbacks after it.
    void *apvCounted[] = {reinterpret_cast<void *>(4), reinterpret_cast<void *>(0xFFFFFFFF), &gC, &gA, &gB};
    runSet("counted_at_count", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvCounted));
    // The same array entered one slot later, so the count now lies just before the address passed
    // in.
    runSet("counted_at_marker", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvCounted + 1));
    // The first slot is neither a marker nor a count used above, so the result shows how an
    // unrecognised set is treated.
    void *apvGarbage[] = {reinterpret_cast<void *>(0x12345), &gA, &gB, nullptr};
    runSet("garbage", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvGarbage));
    outKey("garbage_untouched", apvGarbage[1] == &gA && apvGarbage[2] == &gB);
    void *apvEmpty[] = {reinterpret_cast<void *>(0xFFFFFFFE), nullptr};
    runSet("empty", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvEmpty));
    void *apvWarnings[] = {reinterpret_cast<void *>(0xFFFFFFFE), &gWarn5, &gWarn2, &gLater, nullptr};
    runSet("warnings", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvWarnings));
    // gWarn2 has the highest sort value of the three, so a "2" in the order would show that the
    // run went on after the failure.
    void *apvFailure[] = {reinterpret_cast<void *>(0xFFFFFFFE), &gLater, &gFail4, &gWarn2, nullptr};
    runSet("failure", reinterpret_cast<__LIBC_PFORKCALLBACK *>(apvFailure));
}

// ---- modules

int gcAtFork[4];

// Index picks the counter in gcAtFork, which tells afterwards whether this module's function was
// called.
template <int Index, int Result>
int atFork(__LIBC_PFORKMODULE, __LIBC_PFORKHANDLE, __LIBC_FORKOP)
{
    ++gcAtFork[Index];
    return Result;
}

__LIBC_FORKMODULE gM0 = {__LIBC_FORKMODULE_VERSION, atFork<0, 0>, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}};
__LIBC_FORKMODULE gM1 = {__LIBC_FORKMODULE_VERSION, atFork<1, 3>, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}};
__LIBC_FORKMODULE gM2 = {__LIBC_FORKMODULE_VERSION, atFork<2, 5>, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}};
__LIBC_FORKMODULE gM3 = {__LIBC_FORKMODULE_VERSION, atFork<3, -2>, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}};

// Returns the length of the process's module list and stores in *pcWanted how often pWanted is in
// it. A record linked in twice would count as 2.
ULONG countModules(__LIBC_PSPMPROCESS pSelf, __LIBC_PFORKMODULE pWanted, ULONG *pcWanted)
{
    ULONG c = 0;
    *pcWanted = 0;
    // The limit of 100 ends the walk if a bad registration has made the list circular.
    for (auto *p = static_cast<__LIBC_PFORKMODULE>(pSelf->pvModuleHead); p && c < 100; p = p->pNext, ++c)
        *pcWanted += p == pWanted;
    return c;
}

// Runs the modules over a list of its own, then puts the process's back.
int runModules(__LIBC_PSPMPROCESS pSelf, __LIBC_PFORKMODULE *papModules, int c)
{
    // Both ends of the process's list are saved, since its own modules must be registered again as
    // before when the run is over. The caller passes at least one module, because papModules[0] is
    // read unconditionally.
    void *pvHead = pSelf->pvModuleHead;
    void **ppvTail = pSelf->ppvModuleTail;
    // Chains the records in array order: {gM1, gM3, gM2} becomes gM1, gM3, gM2, null.
    for (int i = 0; i < c; ++i)
        papModules[i]->pNext = i + 1 < c ? papModules[i + 1] : nullptr;
    pSelf->pvModuleHead = papModules[0];
    int rc = __libc_back_forkModulesRun(nullptr, __LIBC_FORK_OP_FORK_CHILD);
    pSelf->pvModuleHead = pvHead;
    pSelf->ppvModuleTail = ppvTail;
    // Unlinks the records, so that none still points into this temporary list; gM1 and gM2 are
    // used in both runs.
    for (int i = 0; i < c; ++i)
        papModules[i]->pNext = nullptr;
    return rc;
}

// Exit-list routine that modules() adds at its end. It relies on gM0 still being registered then,
// and reports whether deregistration during exit unlinks the record or only changes its flags.
void APIENTRY deregisterWhileExiting(ULONG)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    __libc_ForkDeregisterModule(&gM0);
    ULONG cWanted;
    countModules(pSelf, &gM0, &cWanted);
    outKey("exiting_still_listed", cWanted);
    outKey("exiting_flag", gM0.fFlags);
    // An exit-list routine must finish with this call, which passes control to the next routine;
    // it does not end by returning.
    DosExitList(EXLST_EXIT, nullptr);
}

void modules()
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    ULONG cWanted;
    // The list may already hold modules, so later counts are printed as differences from this one.
    ULONG cBefore = countModules(pSelf, &gM0, &cWanted);
    outKey("before", cBefore);
    outKey("register", ULONG(__libc_ForkRegisterModule(&gM0, 0)));
    outKey("count", countModules(pSelf, &gM0, &cWanted) - cBefore);
    outKey("twice", ULONG(__libc_ForkRegisterModule(&gM0, 0)));
    countModules(pSelf, &gM0, &cWanted);
    outKey("twice_listed", cWanted);
    // The tail holds the address of the last record's pNext, which is where the next registration
    // is linked.
    outKey("tail", pSelf->ppvModuleTail == reinterpret_cast<void **>(&gM0.pNext));
    __libc_ForkDeregisterModule(&gM0);
    outKey("deregistered", countModules(pSelf, &gM0, &cWanted) - cBefore);
    outKey("deregistered_flag", gM0.fFlags);
    // Deregisters a record that is no longer listed; the count must not fall a second time.
    __libc_ForkDeregisterModule(&gM0);
    outKey("deregistered_again", countModules(pSelf, &gM0, &cWanted) - cBefore);
    // Registers gM0 again after its removal, and leaves it registered for deregisterWhileExiting.
    outKey("register_again", ULONG(__libc_ForkRegisterModule(&gM0, 0)));
    countModules(pSelf, &gM0, &cWanted);
    outKey("again_listed", cWanted);
    outKey("again_flag", gM0.fFlags);

    __LIBC_PFORKMODULE apWarnings[] = {&gM1, &gM2};
    outKey("run_warnings", ULONG(runModules(pSelf, apWarnings, 2)));
    __LIBC_PFORKMODULE apFailure[] = {&gM1, &gM3, &gM2};
    // The run with gM1 and gM2 has already counted here; without the reset, run_failure_later
    // could not tell whether gM2 ran after gM3 failed.
    gcAtFork[2] = 0;
    outKey("run_failure", ULONG(runModules(pSelf, apFailure, 3)));
    outKey("run_failure_later", ULONG(gcAtFork[2]));
    // The second byte is the routine's place in the exit order, lower values first: 0x10 runs well
    // before the 0x99 that main gives registerLate.
    DosExitList(EXLST_ADD | (0x10 << 8), deregisterWhileExiting);
}

__LIBC_FORKMODULE gLate = {__LIBC_FORKMODULE_VERSION, atFork<0, 0>, nullptr, nullptr, nullptr, nullptr, 0, nullptr, {}};
__LIBC_FORKMODULE gLateExe = {__LIBC_FORKMODULE_VERSION, atFork<0, 0>, nullptr, nullptr, nullptr, nullptr,
                              __LIBC_FORKMODULE_FLAGS_EXECUTABLE, nullptr, {}};

void APIENTRY registerLate(ULONG)
{
    outKey("late_library", ULONG(__libc_ForkRegisterModule(&gLate, 0)));
    outKey("late_program", ULONG(__libc_ForkRegisterModule(&gLateExe, 1)));
    // Printed only if neither late registration has ended the process.
    out("survived\n");
    DosExitList(EXLST_EXIT, nullptr);
}

// ---- the handle's services

char gachCompletions[16];
unsigned gcCompletions;

// Records its letter when a completion callback runs. The two-process commands report only the
// count, limits() the letters themselves.
template <char Id>
void completion(void *pvArg, int rc, __LIBC_FORKCTX enmContext)
{
    if (gcCompletions < sizeof(gachCompletions) - 1)
        gachCompletions[gcCompletions++] = Id;
    (void)pvArg, (void)rc, (void)enmContext;
}

void limits()
{
    __LIBC_PFORKHANDLE h = nullptr;
    outKey("create", ULONG(__libc_back_forkHandleCreate(0x10000, &h)));
    outKey("version", h->uVersion);
    outKey("buf_offset", ULONG(h->pBuf) - ULONG(h));
    // Reports 1 if a new handle has 16 bytes of its buffer already in use.
    outKey("buf_left", h->cbBufLeft == h->cbBuf - 16);
    static char achBig[0x10000];
    // An argument as large as the whole buffer cannot fit beside the bytes already taken.
    outKey("invoke_big", ULONG(h->pfnInvoke(h, nullptr, achBig, h->cbBuf)));
    outKey("end_below", ULONG(h->pfnDuplicatePages(h, achBig + 0x2000, achBig, 0)));
    // 0x20011000 - 0x10000 is 0x20001000, one page more than 512 MB.
    outKey("over_512mb", ULONG(h->pfnDuplicatePages(h, reinterpret_cast<void *>(0x10000),
                                                   reinterpret_cast<void *>(0x20011000), 0)));
    outKey("bad_flag", ULONG(h->pfnDuplicatePages(h, achBig, achBig + 0x1000, 0x1000)));
    outKey("registry_flags", ULONG(h->pfnDuplicatePages(h, achBig, achBig + 0x1000, 0x60000FE3)));
    // Neither the stage nor fFlushable has been set on this handle, unlike in packetsParent.
    outKey("flush_early", ULONG(h->pfnFlush(h)));
    h->pfnCompletionCallback(h, completion<'a'>, nullptr, __LIBC_FORK_CTX_PARENT);
    h->pfnCompletionCallback(h, completion<'b'>, nullptr, __LIBC_FORKCTX(__LIBC_FORK_CTX_PARENT | __LIBC_FORK_CTX_FLAGS_LAST));
    h->pfnCompletionCallback(h, completion<'c'>, nullptr, __LIBC_FORK_CTX_BOTH);
    h->pfnCompletionCallback(h, completion<'d'>, nullptr, __LIBC_FORK_CTX_CHILD);
    outKey("completions", h->cCompletionCallbacks);
    outKey("buf_shrunk", h->cbBuf);
    __libc_back_forkCompletionRun(h, 0);
    // The second run would add letters again if the first had not used up the callbacks. Even
    // eight letters fit into gachCompletions.
    __libc_back_forkCompletionRun(h, 0);
    out("completion_order=");
    out(gachCompletions);
    out("\n");
    __libc_back_forkHandleClose(h);
}

// ---- two processes

constexpr ULONG kR1 = 0x10000, kR2 = 0x40000, kR3 = 0x300000, kR4 = 0x10000;

struct Regions {
    char *p1, *p2, *p3, *p4;
};

// Parent and child both call this before anything else they allocate, in the same order, so that
// the regions come to lie at the same addresses. Sent memory goes to the address it had in the
// parent.
Regions allocateRegions()
{
    Regions r;
    DosAllocMem(reinterpret_cast<PPVOID>(&r.p1), kR1, PAG_READ | PAG_WRITE | PAG_COMMIT);
    // Only reserved: its pages trap when touched until DosSetMem commits them.
    DosAllocMem(reinterpret_cast<PPVOID>(&r.p2), kR2, PAG_READ | PAG_WRITE);
    DosAllocMem(reinterpret_cast<PPVOID>(&r.p3), kR3, PAG_READ | PAG_WRITE | PAG_COMMIT);
    DosAllocMem(reinterpret_cast<PPVOID>(&r.p4), kR4, PAG_READ | PAG_WRITE | PAG_COMMIT);
    return r;
}

// The pattern of the bytes at p, as if they lay at ulAt.
void fill(char *p, ULONG cb, ULONG ulAt = 0)
{
    // The difference may wrap, which 32-bit arithmetic undoes: p = 0x50000 and ulAt = 0x20000 give
    // 0xFFFD0000, and adding p + i yields 0x20000 + i. With ulAt 0 the bytes' own addresses are
    // used.
    ULONG ulDelta = ulAt ? ulAt - ULONG(p) : 0;
    // The value depends on the address, so data that arrives in the wrong place does not match.
    // Whole words are written, so cb must be a multiple of 4.
    for (ULONG i = 0; i < cb; i += 4)
        *reinterpret_cast<ULONG *>(p + i) = (ULONG(p + i) + ulDelta) ^ 0x5A5A1234;
}

bool matches(const char *p, ULONG cb, ULONG ulAt = 0)
{
    ULONG ulDelta = ulAt ? ulAt - ULONG(p) : 0;
    for (ULONG i = 0; i < cb; i += 4)
        if (*reinterpret_cast<const ULONG *>(p + i) != ((ULONG(p + i) + ulDelta) ^ 0x5A5A1234))
            return false;
    return true;
}

struct InvokeArgs {
    ULONG a, b;
    char sz[8];
};
InvokeArgs gInvoked;
ULONG gcInvoked;

// Runs in the child while it receives. It copies the argument for the report made later; an
// argument of another size leaves gInvoked zero but still counts as a call.
int invoked(__LIBC_PFORKHANDLE, void *pvArg, size_t cbArg)
{
    if (cbArg == sizeof(gInvoked))
        memcpy(&gInvoked, pvArg, cbArg);
    ++gcInvoked;
    return 0;
}

// An argument larger than a round of the exchange (512 KiB).
constexpr ULONG kBigArg = 0x96000;
// The child never fills its own copy; there only the address serves, as the base of the pattern.
char gachBigArg[kBigArg];
ULONG gfBigInvoked;

int invokedBig(__LIBC_PFORKHANDLE, void *pvArg, size_t cbArg)
{
    // The argument arrives at some other address, so the pattern is checked as if it still lay at
    // gachBigArg, where the parent filled it.
    gfBigInvoked = cbArg == kBigArg && matches(static_cast<char *>(pvArg), kBigArg, ULONG(gachBigArg));
    return 0;
}

// Pages 0-3 and 8-11 of the second region are committed.
bool committedInR2(ULONG iPage)
{
    return iPage < 4 || (iPage >= 8 && iPage < 12);
}

void packetsParent()
{
    Regions r = allocateRegions();
    fill(r.p1, kR1);
    DosSetMem(r.p2, 4 * 4096, PAG_COMMIT | PAG_READ | PAG_WRITE);
    DosSetMem(r.p2 + 8 * 4096, 4 * 4096, PAG_COMMIT | PAG_READ | PAG_WRITE);
    // Only the committed pages are filled; writing to the others would trap.
    fill(r.p2, 4 * 4096);
    fill(r.p2 + 8 * 4096, 4 * 4096);
    fill(r.p3, kR3);
    fill(r.p4, kR4);
    __LIBC_PFORKHANDLE h = nullptr;
    fill(gachBigArg, kBigArg);
    // Larger than a round, so the exchange goes in rounds.
    outKey("create", ULONG(__libc_back_forkHandleCreate(0x200000, &h)));
    // Set by hand, since no fork() drives this handle, and before the child starts, because the
    // child works on the same handle.
    h->enmStage = __LIBC_FORK_STAGE_EXEC;
    h->fFlushable = 1;

    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char szExe[260];
    DosQueryModuleName(pib->pib_hmte, sizeof(szExe), szExe);
    char achArgs[128];
    // Copies 11 bytes to include the terminator: DosExecPgm wants the program name, a zero byte,
    // the command tail and two zero bytes.
    memcpy(achArgs, "fork_calls", 11);
    char szTail[64] = "packets-child 0x";
    char *p = szTail + textLength(szTail);
    // Writes eight hex digits, highest first: the shifts go from 28 down to 0.
    for (int i = 7; i >= 0; --i)
        *p++ = "0123456789abcdef"[(ULONG(h) >> (i * 4)) & 15];
    strcpy(p, " 0x");
    p += 3;
    for (int i = 7; i >= 0; --i)
        *p++ = "0123456789abcdef"[(ULONG(r.p1) >> (i * 4)) & 15];
    *p = '\0';
    memcpy(achArgs + 11, szTail, textLength(szTail) + 1);
    achArgs[11 + textLength(szTail) + 1] = '\0';
    RESULTCODES rc = {};
    char szFail[64];
    // Started asynchronously because the parent must go on sending while the child runs;
    // EXEC_ASYNCRESULT keeps the result for DosWaitChild.
    outKey("exec", DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, achArgs, nullptr, &rc, szExe));

    outKey("dup_committed", ULONG(h->pfnDuplicatePages(h, r.p1, r.p1 + kR1, 0)));
    // The range covers all 64 pages, of which only eight are committed.
    outKey("dup_partly", ULONG(h->pfnDuplicatePages(h, r.p2, r.p2 + kR2, 0x40000003)));
    // At 3 MB this region is larger than the 2 MB asked for at creation, so it cannot travel as
    // one buffer.
    outKey("dup_large", ULONG(h->pfnDuplicatePages(h, r.p3, r.p3 + kR3, 0)));
    outKey("dup_raw", ULONG(h->pfnDuplicatePages(h, r.p4, r.p4 + kR4, 0x80000000)));
    InvokeArgs args = {0x11, 0x22, "invoked"};
    // The function is passed by address, which holds in the child because that runs the same
    // executable.
    outKey("invoke", ULONG(h->pfnInvoke(h, invoked, &args, sizeof(args))));
    outKey("invoke_big", ULONG(h->pfnInvoke(h, invokedBig, gachBigArg, kBigArg)));
    outKey("completion", ULONG(h->pfnCompletionCallback(h, completion<'p'>, nullptr, __LIBC_FORK_CTX_BOTH)));
    outKey("next", ULONG(__libc_back_forkHandleNext(h)));
    __libc_back_forkCompletionRun(h, 0);
    outKey("parent_completions", gcCompletions);
    // Shows whether the function sent with pfnInvoke ran in this process instead of the child.
    outKey("parent_invoked", gcInvoked);
    __libc_back_forkHandleClose(h);
    PID pidEnded;
    RESULTCODES rcChild = {};
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rcChild, &pidEnded, PID(rc.codeTerminate));
    outKey("child_result", rcChild.codeResult);
}

void packetsChild()
{
    Regions r = allocateRegions();
    const char *pszArgs = commandTail();
    while (*pszArgs == ' ')
        ++pszArgs;
    pszArgs += textLength("packets-child");
    auto *h = reinterpret_cast<__LIBC_PFORKHANDLE>(parseNumber(pszArgs));
    // The pointer still stands before H, so these loops pass the blanks and then H itself to reach
    // R.
    while (*pszArgs == ' ')
        ++pszArgs;
    while (*pszArgs && *pszArgs != ' ')
        ++pszArgs;
    outKey("c_same_address", parseNumber(pszArgs) == ULONG(r.p1));
    outKey("c_open", ULONG(__libc_back_forkHandleOpen(h)));
    outKey("c_pid_stored", h->pidChild != -1);
    outKey("c_receive", ULONG(__libc_back_forkHandleReceive(h)));
    outKey("c_committed", matches(r.p1, kR1));
    bool fPartly = true;
    for (ULONG i = 0; i < kR2 / 4096; ++i) {
        // DosQueryMem reads the size and overwrites it with the length it found, so it is set
        // again for each page.
        ULONG cb = 4096, fl = 0;
        DosQueryMem(r.p2 + i * 4096, &cb, &fl);
        bool fCommitted = fl & PAG_COMMIT;
        // A page is compared only if it is committed, because reading a reserved one would trap.
        fPartly = fPartly && fCommitted == committedInR2(i) && (!fCommitted || matches(r.p2 + i * 4096, 4096));
    }
    outKey("c_partly", fPartly);
    outKey("c_large", matches(r.p3, kR3));
    outKey("c_raw", matches(r.p4, kR4));
    outKey("c_invoked", gcInvoked);
    outKey("c_invoke_args", gInvoked.a == 0x11 && gInvoked.b == 0x22 && !strcmp(gInvoked.sz, "invoked"));
    outKey("c_invoke_big", gfBigInvoked);
    __libc_back_forkCompletionRun(h, 0);
    outKey("c_completions", gcCompletions);
    // Hands the turn back to the parent, whose own NEXT is waiting for an answer.
    outKey("c_next", ULONG(__libc_back_forkHandleNext(h)));
    __libc_back_forkHandleClose(h);
}

void pagesChild()
{
    const char *p = commandTail();
    while (*p == ' ')
        ++p;
    p += textLength("pages-child");
    auto *h = reinterpret_cast<__LIBC_PFORKHANDLE>(parseNumber(p));
    // The loop steps over the preceding word each time, which gives A and then CB.
    ULONG aul[2];
    for (ULONG &ul : aul) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        ul = parseNumber(p);
    }
    PVOID pv = reinterpret_cast<PVOID>(aul[0]);
    // OBJ_LOCATION asks for the address already in pv. The memory must exist before the first
    // receive, which writes to it.
    outKey("alloc", DosAllocMemEx(&pv, aul[1], PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_LOCATION));
    if (__libc_back_forkHandleOpen(h))
        return;
    // The reserved word is tested after the receive, so the batch that comes with the stop signal
    // is still taken in.
    while (__libc_back_forkHandleReceive(h) == 0 && !h->auReserved[0])
        __libc_back_forkHandleNext(h);
    // Answers the last batch, which the loop left without a NEXT.
    __libc_back_forkHandleNext(h);
    __libc_back_forkHandleClose(h);
    ULONG cBad = 0;
    // Checks the first and last byte of each page; a page with both wrong counts once. CB must be
    // a whole number of pages.
    for (ULONG i = 0; i < aul[1]; i += 4096)
        cBad += static_cast<unsigned char *>(pv)[i] != 0x5A || static_cast<unsigned char *>(pv)[i + 4095] != 0x5A;
    outKey("pages_bad", cBad);
}

}  // namespace

int main()
{
    if (commandIs("sets"))
        sets();
    else if (commandIs("modules"))
        modules();
    else if (commandIs("register-late")) {
        // Called for its effect alone, so that the process is known to the shared process manager
        // before the exit routines run.
        __libc_spmSelf();
        DosExitList(EXLST_ADD | (0x99 << 8), registerLate);
    } else if (commandIs("limits"))
        limits();
    else if (commandIs("packets-parent"))
        packetsParent();
    else if (commandIs("packets-child"))
        packetsChild();
    else if (commandIs("pages-child"))
        pagesChild();
    else
        out("unknown command\n");
    return 0;
}
