// The tracked OS/2 resource wrappers and the registry's records.
#include <cstring>
#include <vector>

#include "corvx0_os2.h"

namespace {

constexpr ULONG kRW = PAG_COMMIT | PAG_READ | PAG_WRITE;

// The record of a key, or a copy with key 0 when there is none.
DosExEntry findCopy(int type, ULONG key)
{
    DosExEntry copy{};
    if (DosExEntry *p = __libc_dosexFind(type, key)) {
        // Copied before the release, so that the tests never read a record they no longer hold.
        copy = *p;
        __libc_dosexRelease(p);
    }
    return copy;
}

bool recorded(int type, ULONG key)
{
    // The key must not be 0: a miss is reported as key 0 and would then compare equal.
    return findCopy(type, key).au[0] == key;
}

bool isObject(PVOID pv)
{
    ULONG cb = 0x1000, fl = 0;
    // The query can succeed on a free range too, so success alone does not prove that an object is
    // there.
    return DosQueryMem(pv, &cb, &fl) == NO_ERROR && !(fl & PAG_FREE);
}

TEST(DosEx, PlacedAllocationRefusesAddressesOutsideTheRange)
{
    size_t cbPools0, cbMem0, cbPools1, cbMem1;
    // The statistics are taken before and after, because a refused call must not leave a record's
    // bytes counted although OBJ_FORK asked for one.
    __libc_dosexGetMemStats(&cbPools0, &cbMem0);
    for (ULONG address : {0x8000UL, 0xC0000000UL, 0xFFFF0000UL}) {
        PVOID pv = reinterpret_cast<PVOID>(address);
        EXPECT_EQ(DosAllocMemEx(&pv, 0x1000, kRW | OBJ_LOCATION | OBJ_FORK), ERROR_INVALID_ADDRESS) << address;
        EXPECT_EQ(pv, reinterpret_cast<PVOID>(address));
    }
    __libc_dosexGetMemStats(&cbPools1, &cbMem1);
    EXPECT_EQ(cbMem1, cbMem0);
}

// The wanted address lies above free space: the probes fill it, the
// object lands at the address, and every probe is given back.
TEST(DosEx, PlacedAllocationGetsTheWantedAddressAndFreesTheProbes)
{
    for (bool fHigh : {false, true}) {
        SCOPED_TRACE(fHigh ? "high" : "low");
        ULONG flAny = fHigh ? OBJ_ANY : 0;
        PVOID apv[4];
        // Four objects are made and then freed just to learn addresses. The last one becomes the
        // wanted address, with room for three 0x30000 objects, 0x90000 bytes, free below it. An
        // ordinary allocation would take that lower space first.
        for (PVOID &pv : apv)
            ASSERT_EQ(DosAllocMem(&pv, 0x30000, PAG_READ | flAny), NO_ERROR);
        for (PVOID pv : apv)
            ASSERT_EQ(DosFreeMem(pv), NO_ERROR);
        PVOID pvWanted = apv[3];
        // The pointer is both input and output with OBJ_LOCATION, so the wanted address is kept
        // apart for the comparison.
        PVOID pv = pvWanted;
        ASSERT_EQ(DosAllocMemEx(&pv, 0x2345, kRW | flAny | OBJ_LOCATION), NO_ERROR);
        EXPECT_EQ(pv, pvWanted);
        // Touches every requested byte, which would fault if the object were not committed and
        // writable up to its end.
        memset(pv, 0x5A, 0x2345);
        // The space below is free again: the next object takes the lowest.
        PVOID pvNext = nullptr;
        ASSERT_EQ(DosAllocMem(&pvNext, 0x30000, PAG_READ | flAny), NO_ERROR);
        // A probe still held at the bottom would push this allocation to a higher address.
        EXPECT_EQ(pvNext, apv[0]);
        DosFreeMem(pvNext);
        EXPECT_EQ(DosFreeMemEx(pv), NO_ERROR);
    }
}

TEST(DosEx, PlacedAllocationFailsWhenTheAddressIsTaken)
{
    PVOID pvTaken = nullptr;
    ASSERT_EQ(DosAllocMem(&pvTaken, 0x10000, kRW), NO_ERROR);
    PVOID pv = pvTaken;
    // The address is valid but occupied, so the error differs from the ERROR_INVALID_ADDRESS given
    // for an address outside the range.
    EXPECT_EQ(DosAllocMemEx(&pv, 0x1000, kRW | OBJ_LOCATION), ERROR_NOT_ENOUGH_MEMORY);
    // Nothing was left behind: the next object is where the probes were.
    PVOID pvProbe = nullptr, pvAfter = nullptr;
    ASSERT_EQ(DosAllocMem(&pvProbe, 0x10000, kRW), NO_ERROR);
    DosFreeMem(pvProbe);
    ASSERT_EQ(DosAllocMem(&pvAfter, 0x10000, kRW), NO_ERROR);
    EXPECT_EQ(pvAfter, pvProbe);
    DosFreeMem(pvAfter);
    DosFreeMem(pvTaken);
}

TEST(DosEx, TrackedMemoryIsCountedInWholePages)
{
    ULONG cb0 = __libc_gcbDosExMemAlloc;
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocMemEx(&pv, 5000, kRW | OBJ_FORK), NO_ERROR);
    // 5000 bytes need two 4096-byte pages, so the counter rises by 8192, while the record keeps
    // the 5000 that was asked for. Freeing must subtract the rounded figure again for the counter
    // to return to cb0.
    EXPECT_EQ(__libc_gcbDosExMemAlloc, cb0 + 8192);
    DosExEntry e = findCopy(kMemAlloc, (ULONG)pv);
    EXPECT_EQ(e.au[1], 5000u);
    EXPECT_EQ(e.au[2], kRW) << "the flags are recorded without OBJ_FORK";
    EXPECT_EQ(DosFreeMemEx(pv), NO_ERROR);
    EXPECT_EQ(__libc_gcbDosExMemAlloc, cb0);
    EXPECT_FALSE(recorded(kMemAlloc, (ULONG)pv));
    EXPECT_FALSE(isObject(pv));
}

TEST(DosEx, UntrackedMemoryIsFreedPlainly)
{
    PVOID pvPlain = nullptr, pvUnrecorded = nullptr;
    ASSERT_EQ(DosAllocMem(&pvPlain, 0x1000, kRW), NO_ERROR);
    // Made by the Ex call but without OBJ_FORK, so DosFreeMemEx finds no record for it, just as
    // for the plain object.
    ASSERT_EQ(DosAllocMemEx(&pvUnrecorded, 0x1000, kRW | OBJ_ANY), NO_ERROR);
    EXPECT_FALSE(recorded(kMemAlloc, (ULONG)pvUnrecorded));
    for (PVOID pv : {pvPlain, pvUnrecorded}) {
        EXPECT_EQ(DosFreeMemEx(pv), NO_ERROR);
        EXPECT_FALSE(isObject(pv));
        EXPECT_EQ(DosFreeMemEx(pv), ERROR_INVALID_ADDRESS);
    }
}

TEST(DosEx, ArgumentChecks)
{
    EXPECT_EQ(DosFreeMemEx(nullptr), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosCloseMutexSemEx(0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSemEx(0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFreeModuleEx(0), ERROR_INVALID_HANDLE);
    // A valid kind with an unknown key gives -1, which no APIRET uses here; a kind outside 1 to 7
    // gives ERROR_INVALID_PARAMETER instead.
    EXPECT_EQ(__libc_dosexFree(kEventOpen, 0x7EADBEEF), -1);
    EXPECT_EQ(__libc_dosexFree(0, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(__libc_dosexFree(8, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(__libc_dosexAlloc(8), nullptr);
}

TEST(DosEx, SemaphoresAreRecordedByKind)
{
    // A semaphore that is private and unnamed is recorded as created, since a child has to make
    // its own. A name or DC_SEM_SHARED makes it recorded as opened, since the child can open the
    // same one.
    struct Case {
        const char *name;
        ULONG flAttr;
        BOOL32 fState;
        int mutexType, eventType;
    } cases[] = {
        {nullptr, 0, TRUE, kMutexCreate, kEventCreate},
        {nullptr, DC_SEM_SHARED, FALSE, kMutexOpen, kEventOpen},
        {"\\SEM32\\DOSEX\\NAMED", 0, FALSE, kMutexOpen, kEventOpen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : c.flAttr ? "shared" : "private");
        HMTX hmtx = 0;
        HEV hev = 0;
        // The event takes the bare name in the same round, so the mutex gets a suffix to keep the
        // two names apart.
        std::string mutexName = c.name ? std::string(c.name) + "M" : "";
        ASSERT_EQ(DosCreateMutexSemEx(c.name ? mutexName.c_str() : nullptr, &hmtx, c.flAttr, c.fState), NO_ERROR);
        ASSERT_EQ(DosCreateEventSemEx(c.name, &hev, c.flAttr, c.fState), NO_ERROR);
        DosExEntry m = findCopy(c.mutexType, hmtx), e = findCopy(c.eventType, hev);
        EXPECT_EQ(m.au[0], hmtx);
        EXPECT_EQ(e.au[0], hev);
        // The first case alone creates its mutex owned, so it alone needs a release before the
        // close can succeed. The failed close in between must not drop the record, or the later
        // one would no longer be tracked.
        if (c.mutexType == kMutexCreate) {
            EXPECT_EQ(m.au[1], c.flAttr);
            // Only the low 16 bits hold the initial state, so the rest of the word is masked off.
            EXPECT_EQ(m.au[2] & 0xFFFF, 1u) << "fInitialState";
            EXPECT_EQ(DosCloseMutexSemEx(hmtx), ERROR_SEM_BUSY) << "owned from its creation";
            EXPECT_TRUE(recorded(kMutexCreate, hmtx)) << "a busy close keeps the record";
            ASSERT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
        }
        EXPECT_EQ(DosCloseMutexSemEx(hmtx), NO_ERROR);
        EXPECT_EQ(DosCloseEventSemEx(hev), NO_ERROR);
        EXPECT_FALSE(recorded(c.mutexType, hmtx));
        EXPECT_FALSE(recorded(c.eventType, hev));
    }
}

TEST(DosEx, OpeningARecordedSemaphoreAgainKeepsOneRecord)
{
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSemEx("\\SEM32\\DOSEX\\OPENED", &hev, 0, FALSE), NO_ERROR);
    HEV hev2 = 0;
    ASSERT_EQ(DosOpenEventSemEx("\\SEM32\\DOSEX\\OPENED", &hev2), NO_ERROR);
    EXPECT_EQ(hev2, hev);
    // Creating and opening gave the handle two opens but one record. This close uses up the record
    // and one open, the next takes the plain path for the other open, and the third finds the
    // handle invalid.
    EXPECT_EQ(DosCloseEventSemEx(hev), NO_ERROR);
    // One record for two opens: the second close is a plain one.
    EXPECT_FALSE(recorded(kEventOpen, hev));
    EXPECT_EQ(DosCloseEventSemEx(hev), NO_ERROR);
    EXPECT_EQ(DosCloseEventSemEx(hev), ERROR_INVALID_HANDLE);
}

TEST(DosEx, ModuleLoadsAreCounted)
{
    HMODULE hmod = 0, hmod2 = 0;
    char szFailing[CCHMAXPATH];
    ASSERT_EQ(DosLoadModuleEx(szFailing, sizeof(szFailing), "VIOCALLS", &hmod), NO_ERROR);
    ASSERT_EQ(DosLoadModuleEx(szFailing, sizeof(szFailing), "VIOCALLS", &hmod2), NO_ERROR);
    EXPECT_EQ(hmod2, hmod);
    // Both loads return the same handle and share one record, so its count goes to 2. Each free
    // takes one off, and the record disappears when the count reaches 0.
    EXPECT_EQ(findCopy(kLoadModule, hmod).au[1], 2u);
    EXPECT_EQ(DosFreeModuleEx(hmod), NO_ERROR);
    EXPECT_EQ(findCopy(kLoadModule, hmod).au[1], 1u);
    EXPECT_EQ(DosFreeModuleEx(hmod), NO_ERROR);
    EXPECT_FALSE(recorded(kLoadModule, hmod));
    EXPECT_NE(DosLoadModuleEx(szFailing, sizeof(szFailing), "NOSUCHMODULE", &hmod), NO_ERROR);
}

TEST(DosEx, SharedMemoryWithTheForkFlagIsRecordedGettable)
{
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocSharedMemEx(&pv, nullptr, 0x2000, kRW | OBJ_FORK), NO_ERROR);
    DosExEntry e = findCopy(kMemOpen, (ULONG)pv);
    EXPECT_EQ(e.au[0], (ULONG)pv);
    // The mask keeps the low four access bits: PAG_READ | PAG_WRITE gives 3, while PAG_COMMIT and
    // OBJ_GETTABLE are dropped.
    EXPECT_EQ(e.au[1], (kRW | OBJ_GETTABLE) & 0xF);
    EXPECT_EQ(DosFreeMemEx(pv), NO_ERROR);
    EXPECT_FALSE(recorded(kMemOpen, (ULONG)pv));

    // An object obtained by name, not recorded before, is recorded.
    ASSERT_EQ(DosAllocSharedMem(&pv, "\\SHAREMEM\\DOSEX\\NAMED", 0x1000, kRW), NO_ERROR);
    PVOID pvGot = nullptr;
    APIRET rc = DosGetNamedSharedMemEx(&pvGot, "\\SHAREMEM\\DOSEX\\NAMED", PAG_READ | PAG_WRITE | OBJ_FORK);
    // Either result is accepted, but the record must agree with it: present after success, absent
    // after a refusal.
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_FLAG_NUMBER) << rc;
    if (rc == NO_ERROR) {
        EXPECT_EQ(pvGot, pv);
        EXPECT_TRUE(recorded(kMemOpen, (ULONG)pv));
        EXPECT_EQ(DosFreeMemEx(pvGot), NO_ERROR);
    } else {
        EXPECT_FALSE(recorded(kMemOpen, (ULONG)pv));
        DosFreeMem(pvGot);
    }
    DosFreeMem(pv);
}

TEST(DosEx, GettingAnUnrecordedSharedObjectRecordsIt)
{
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&pv, nullptr, 0x1000, kRW | OBJ_GETTABLE), NO_ERROR);
    ASSERT_EQ(DosGetSharedMemEx(pv, PAG_READ | OBJ_FORK), NO_ERROR);
    EXPECT_EQ(findCopy(kMemOpen, (ULONG)pv).au[1], ULONG(PAG_READ));
    ASSERT_EQ(DosGetSharedMemEx(pv, PAG_WRITE | OBJ_FORK), NO_ERROR);
    // The second get finds the record of the first and widens it: 1 for reading ORed with 2 for
    // writing gives 3.
    EXPECT_EQ(findCopy(kMemOpen, (ULONG)pv).au[1], ULONG(PAG_READ | PAG_WRITE)) << "flags are ORed in";
    EXPECT_EQ(DosFreeMemEx(pv), NO_ERROR);
}

// A pool holds 8186 records; the one after those adds the next pool.
TEST(DosExRegistry, PoolsHold8186Records)
{
    size_t cbPools0, cbMem, cbPools;
    __libc_dosexGetMemStats(&cbPools0, &cbMem);
    // Made-up keys, counted upwards so that each record has its own. They stand for no real
    // semaphore.
    ULONG key = 0x7F000000;
    auto allocUntilGrowth = [&](size_t cbBefore) {
        unsigned n = 0;
        size_t cbNow = cbBefore;
        // Growth shows as a change in the pool size. The limit of 20000 is well over two pools'
        // worth, so the loop ends even if the size never changes.
        while (cbNow == cbBefore && n < 20000) {
            DosExEntry *p = __libc_dosexAlloc(kEventOpen);
            if (!p)
                break;
            p->au[0] = key++;
            ++n;
            __libc_dosexGetMemStats(&cbNow, &cbMem);
        }
        return std::make_pair(n, cbNow);
    };
    // This count is not checked, because earlier records may already fill part of the current
    // pool.
    auto [nFirst, cbAfterFirst] = allocUntilGrowth(cbPools0);
    ASSERT_GT(cbAfterFirst, cbPools0);
    auto [nSecond, cbAfterSecond] = allocUntilGrowth(cbAfterFirst);
    ASSERT_GT(cbAfterSecond, cbAfterFirst);
    // A pool is 0x20000 or 131072 bytes. Less the 88 bytes of the PoolHeader in
    // fork_replay_test.cpp, 130984 remain, which hold 8186 records of 16 bytes.
    EXPECT_EQ(cbAfterSecond - cbAfterFirst, 0x20000u);
    // The new pool's first record was counted in nFirst, so 8185 fill the rest and one more
    // triggers the next growth.
    EXPECT_EQ(nSecond, 8186u) << "records in the pool the first growth added, plus the one that added the next";
    // A freed record is used again before new space.
    EXPECT_EQ(__libc_dosexFree(kEventOpen, 0x7F000000), int(ERROR_INVALID_HANDLE));
    DosExEntry *pReused = __libc_dosexAlloc(kEventOpen);
    ASSERT_NE(pReused, nullptr);
    // The key must be cleared on reuse, or a lookup could match the previous owner's handle.
    EXPECT_EQ(pReused->au[0], 0u);
    __libc_dosexGetMemStats(&cbPools, &cbMem);
    EXPECT_EQ(cbPools, cbAfterSecond);
}

}  // namespace
