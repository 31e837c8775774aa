// Scheduling priority: nice values (-20..20) against OS/2 classes and
// levels, kept per process in its shared process manager record.
#include <errno.h>
#include <os2/errors.h>
#include <os2/process.h>
#include <os2/thread.h>
#include <sys/resource.h>

#include <PellanLIBC/back_process.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>

namespace {

// Turns nice values into OS/2 class and level pairs and back through two tables, and reads or sets
// the priority of one process, a group or a user's processes. Reading runs minimumCallback over
// the chosen records and reports the lowest nice value found. Setting converts the value once into
// a SetRequest and runs setCallback over the same kind of choice. The callbacks return 0
// throughout, so results and failures travel through the pointer they are given.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_PROCESS;

// Class in the high byte, level in the low one, as in the low word of tib2_ulpri: prio(2, 31) is
// 0x21F.
constexpr unsigned short prio(unsigned cls, unsigned level) { return static_cast<unsigned short>(cls << 8 | level); }

// Index nice + 20.
const unsigned short gToOS2[41] = {
    prio(3, 31), prio(3, 15), prio(3, 0),                                             // -20..-18
    prio(4, 31), prio(4, 25), prio(4, 20), prio(4, 15), prio(4, 10), prio(4, 5),      // -17..-12
    prio(4, 1),  prio(4, 0),                                                          // -11..-10
    prio(2, 31), prio(2, 30), prio(2, 25), prio(2, 20), prio(2, 15), prio(2, 10),     // -9..-4
    prio(2, 7),  prio(2, 5),  prio(2, 2),  prio(2, 0),                                // -3..0
    prio(1, 31), prio(1, 30), prio(1, 29), prio(1, 28), prio(1, 27), prio(1, 26),     // 1..6
    prio(1, 25), prio(1, 24), prio(1, 23), prio(1, 22), prio(1, 20), prio(1, 17),     // 7..12
    prio(1, 15), prio(1, 12), prio(1, 10), prio(1, 7),  prio(1, 5),  prio(1, 2),      // 13..18
    prio(1, 1),  prio(1, 0),                                                          // 19..20
};

// Index class * 32 + level; class 0 is a row of zeros.
const signed char gToUnix[5 * 32] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    20,  19,  18,  18,  18,  17,  17,  16,  16,  16,  15,  15,  14,  14,  14,  13,
    13,  12,  12,  12,  11,  11,  10,  9,   8,   7,   6,   5,   4,   3,   2,   1,
    0,   0,   -1,  -1,  -1,  -2,  -2,  -3,  -3,  -3,  -4,  -4,  -4,  -4,  -4,  -5,
    -5,  -5,  -5,  -5,  -6,  -6,  -6,  -6,  -6,  -7,  -7,  -7,  -7,  -7,  -8,  -9,
    -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -18, -19,
    -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -19, -20,
    -10, -11, -11, -11, -11, -12, -12, -12, -12, -12, -13, -13, -13, -13, -13, -14,
    -14, -14, -14, -14, -15, -15, -15, -15, -15, -16, -16, -16, -16, -16, -16, -17,
};

constexpr int kNone = 21;  // above every nice value: nothing seen yet

// Keeps nice + 20 inside the 41 entries of gToOS2: 30 becomes 20, the last index 40.
int clampNice(int iNice) { return iNice < PRIO_MIN ? PRIO_MIN : iNice > PRIO_MAX ? PRIO_MAX : iNice; }

// The id must fit 32 bits: signed for processes and groups, unsigned for users.
bool validWho(int iWhich, long long idWho)
{
    // The casts decide by round trip: 0xFFFFFFFF would turn into -1 as an int, so it is refused
    // for a process but accepted for a user. For -1 it is the other way round, as its upper 32
    // bits are set.
    switch (iWhich) {
    case PRIO_PROCESS:
    case PRIO_PGRP:
        return idWho == static_cast<long long>(static_cast<int>(idWho));
    case PRIO_USER:
        return (static_cast<unsigned long long>(idWho) >> 32) == 0;
    default:
        return false;
    }
}

// The nice value of a process; the caller's own record follows the
// calling thread's OS/2 priority where that is more favoured, or where the
// record still holds the initial 0 and thread 1 runs at another priority.
int niceOf(__LIBC_PSPMPROCESS p)
{
    int iNice = p->iNice;
    if (p == __libc_spmSelf()) {
        PTIB2 ptib2 = os2CurrentTib()->tib_ptib2;
        int iCur = __libc_back_priorityUnixFromOS2(static_cast<int>(ptib2->tib2_ulpri & 0xFFFF));
        // A record of 5 stays 5 when the thread runs at nice 10, but becomes -4 when it runs at
        // -4. A record of 0 also takes a less favoured value such as 10, though only on thread 1.
        // The result is stored, so merely reading a priority can change the record.
        if (iCur < iNice || (iNice == 0 && iCur != iNice && ptib2->tib2_ultid == 1)) {
            p->iNice = iCur;
            iNice = iCur;
        }
    }
    return iNice;
}

// Lower means more favoured, so the minimum is the best priority in the set. Processes the caller
// cannot see leave *piMin alone, and if none is visible it keeps kNone.
int minimumCallback(__LIBC_PSPMPROCESS p, void *pvUser)
{
    int *piMin = static_cast<int *>(pvUser);
    if (__libc_spmCanSee(p) == 0) {
        int iNice = niceOf(p);
        if (iNice < *piMin)
            *piMin = iNice;
    }
    return 0;
}

// One request serves a whole walk: the first three fields stay fixed, and rcFirst is 0 until a
// process fails.
struct SetRequest {
    int iNice;
    unsigned uClass;
    unsigned uLevel;
    int rcFirst;
};

int setCallback(__LIBC_PSPMPROCESS p, void *pvUser)
{
    SetRequest *pReq = static_cast<SetRequest *>(pvUser);
    if (__libc_spmCanSee(p) != 0)
        return 0;
    int rc = 0;
    const int iOld = p->iNice;
    // A zero from the manager's checks means yes. Going from 5 to 0 already counts as more
    // favoured and needs the super-user, while going from 0 to 5 needs only the right to modify
    // the process.
    if (pReq->iNice < iOld && __libc_spmIsSuperUser() != 0)
        rc = -EACCES;
    else if (__libc_spmCanModify(p) != 0)
        rc = -EPERM;
    else {
        APIRET arc = DosSetPriority(PRTYS_PROCESS, pReq->uClass, static_cast<LONG>(pReq->uLevel),
                                    static_cast<ULONG>(p->pid));
        if (arc == NO_ERROR) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "setPriority",
                          "Changed priority of process %d from %d to %d\n", p->pid, iOld, pReq->iNice);
            // Stored only after the system accepted the change, so a refused request leaves the
            // old nice value in the record.
            p->iNice = pReq->iNice;
        } else
            rc = arc == ERROR_NOT_DESCENDANT ? -EPERM : -__libc_native2errno(arc);
    }
    // Only the first failure is kept for the caller, later ones are just logged, and the remaining
    // processes still get their turn.
    if (rc) {
        if (!pReq->rcFirst)
            pReq->rcFirst = rc;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "setPriority",
                      "Failed to changed priority of process %d, rc=%d\n", p->pid, rc);
    }
    return 0;
}

// PRIO_USER 0 is the caller's effective user.
unsigned userOf(long long idWho)
{
    return idWho ? static_cast<unsigned>(idWho) : static_cast<unsigned>(__libc_spmGetId(__LIBC_SPMID_EUID));
}

}  // namespace

// Several levels share one nice value, so this direction loses detail: 0x20A is class 2, level 10,
// index 74, which gives -4, and levels 11 to 14 give -4 too.
extern "C" int __libc_back_priorityUnixFromOS2(int iPrio)
{
    int iClass = (iPrio >> 8) & 0xFF;
    int iLevel = iPrio & 0xFF;
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_PROCESS,
                   iClass == PRTYC_TIMECRITICAL || iClass == PRTYC_FOREGROUNDSERVER || iClass == PRTYC_REGULAR ||
                       iClass == PRTYC_IDLETIME,
                   "iClass=%d (iPrio=%#x)\n", iClass, iPrio);
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_PROCESS, iLevel >= 0 && iLevel < 32, "iLevel=%d (iPrio=%#x)\n", iLevel,
                   iPrio);
    // Keeps the index within the table, whose last entry is 4 * 32 + 31 = 159. Class 5 or level 32
    // yields 0, and class 0 passes but reads the row of zeros.
    if (iClass > PRTYC_FOREGROUNDSERVER || iLevel > 31)
        return 0;
    return gToUnix[iClass * 32 + iLevel];
}

extern "C" int __libc_back_priorityOS2FromUnix(int iNice)
{
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_PROCESS,
                   iNice + 20 >= 0 && iNice + 20 < static_cast<int>(sizeof(gToOS2) / sizeof(gToOS2[0])), "iNice=%d\n",
                   iNice);
    // Nice -5 picks index 15, prio(2, 15) or 0x20F. Each entry maps back to the same nice value
    // through gToUnix, and a change to either table must keep that, or niceOf would see a
    // difference right after a set.
    return gToOS2[clampNice(iNice) + 20];
}

// The value goes out through piPrio because a nice value of -1 could not be told from a negated
// errno. On failure *piPrio is not written.
extern "C" int __libc_Back_processGetPriority(int iWhich, long long idWho, int *piPrio)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "iWhich=%d idWho=%lld piPrio=%p\n", iWhich, idWho,
                                   static_cast<void *>(piPrio));
    int rc = 0;
    int iMin = kNone;
    if (!validWho(iWhich, idWho))
        rc = -EINVAL;
    else if (iWhich == PRIO_PROCESS) {
        // A record that was found must be given back with __libc_spmRelease once the callback is
        // done with it.
        if (__LIBC_PSPMPROCESS p = __libc_spmQueryProcess(static_cast<int>(idWho))) {
            minimumCallback(p, &iMin);
            __libc_spmRelease(p);
        }
    } else if (iWhich == PRIO_PGRP)
        rc = __libc_spmEnumProcessesByPGrp(static_cast<int>(idWho), minimumCallback, &iMin);
    else
        rc = __libc_spmEnumProcessesByUser(userOf(idWho), minimumCallback, &iMin);
    // Covers both a missing process and a set in which nothing was visible.
    if (!rc && iMin == kNone)
        rc = -ESRCH;
    if (!rc)
        *piPrio = iMin;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d iPrio=%d\n", rc, rc ? 0 : iMin);
    return rc;
}

extern "C" int __libc_Back_processSetPriority(int iWhich, long long idWho, int iPrio)
{
    unsigned uTS =
        __libc_LogEnter(nullptr, kGroup, __func__, "iWhich=%d idWho=%lld iPrio=%d\n", iWhich, idWho, iPrio);
    SetRequest req;
    req.iNice = clampNice(iPrio);
    // Clamped before the conversion, so a request of 30 is carried out and recorded as 20: 0x100,
    // class 1, level 0.
    const int iOS2 = __libc_back_priorityOS2FromUnix(req.iNice);
    req.uClass = static_cast<unsigned>(iOS2 >> 8);
    req.uLevel = static_cast<unsigned>(iOS2 & 0xFF);
    req.rcFirst = 0;
    int rc = 0;
    if (!validWho(iWhich, idWho))
        rc = -EINVAL;
    else if (iWhich == PRIO_PROCESS) {
        if (__LIBC_PSPMPROCESS p = __libc_spmQueryProcess(static_cast<int>(idWho))) {
            // The outcome is left in req.rcFirst and picked up at the end, as for groups and
            // users.
            setCallback(p, &req);
            __libc_spmRelease(p);
        } else if (req.iNice < 0 && __libc_spmIsSuperUser() != 0) {
            // A process without a record has no nice value to compare with:
            // a favoured one needs the super-user all the same.
            rc = -EACCES;
        } else {
            // Works on the bare pid, with no record in which to note the new nice value.
            APIRET arc = DosSetPriority(PRTYS_PROCESS, req.uClass, static_cast<LONG>(req.uLevel),
                                        static_cast<ULONG>(idWho));
            rc = arc == NO_ERROR ? 0 : arc == ERROR_NOT_DESCENDANT ? -EPERM : -__libc_native2errno(arc);
        }
    } else if (iWhich == PRIO_PGRP)
        rc = __libc_spmEnumProcessesByPGrp(static_cast<int>(idWho), setCallback, &req);
    else
        rc = __libc_spmEnumProcessesByUser(userOf(idWho), setCallback, &req);
    // A failed walk takes precedence over the failure of a single process. If the second of three
    // processes is refused, the other two may already have changed although an error is returned.
    if (!rc)
        rc = req.rcFirst;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}
