// One round of the shared-memory calls that the kill tests interrupt: named
// objects allocated (or got, when another process holds them), an unnamed
// object allocated, got once more, given and freed, the named ones freed.
// What the round holds between its calls is noted in held, written by the
// calls themselves, so that what a kill leaves can be given back.
#pragma once

#include <os2.h>

constexpr int kChurnNames = 4;
constexpr ULONG kChurnRW = PAG_READ | PAG_WRITE;

struct ChurnHeld {
    PVOID named[kChurnNames];
    PVOID anon;
};

// The mailbox the kill test holds: each worker's pid, a count of the
// calls it made, and the unnamed object it gave the other last, until the
// other freed it (a worker gives again only then, so that what a worker
// holds of the other's stays one object however long it lives).
struct ChurnMailbox {
    volatile ULONG pid[2];
    volatile ULONG steps[2];
    PVOID volatile gift[2];
};
#define CHURN_MAILBOX "\\SHAREMEM\\CHURN\\MAILBOX"

inline void churnName(int k, char *name)
{
    const char base[] = "\\SHAREMEM\\CHURN\\N";
    int i = 0;
    for (; base[i]; ++i)
        name[i] = base[i];
    name[i++] = char('0' + k);
    name[i] = 0;
}

// giveTo: a process that gets each unnamed object as well (0 for none);
// steps counts the calls made, and gift is where an object given is noted
// once the process has it, when given.
inline APIRET churnRound(ChurnHeld *held, PID giveTo, volatile ULONG *steps, PVOID volatile *gift = nullptr)
{
    ULONG ignored = 0;
    volatile ULONG &count = steps ? *steps : ignored;
    for (int k = 0; k < kChurnNames; ++k) {
        char name[32];
        churnName(k, name);
        APIRET rc;
        // The other holder may free it between the two calls.
        do {
            rc = DosAllocSharedMem(&held->named[k], name, 0x2000, PAG_COMMIT | kChurnRW);
            ++count;
            if (rc == ERROR_ALREADY_EXISTS) {
                rc = DosGetNamedSharedMem(&held->named[k], name, kChurnRW);
                ++count;
            }
        } while (rc == ERROR_FILE_NOT_FOUND);
        if (rc != NO_ERROR)
            return rc;
        ++*static_cast<volatile char *>(held->named[k]);
    }
    APIRET rc = DosAllocSharedMem(&held->anon, nullptr, 0x3000, OBJ_GETTABLE | OBJ_GIVEABLE | PAG_COMMIT | kChurnRW);
    ++count;
    if (rc != NO_ERROR)
        return rc;
    rc = DosGetSharedMem(held->anon, PAG_READ);
    ++count;
    if (rc == NO_ERROR)
        rc = DosFreeMem(held->anon);
    ++count;
    if (rc == NO_ERROR && giveTo) {
        APIRET given = DosGiveSharedMem(held->anon, giveTo, PAG_READ);
        ++count;
        if (given == NO_ERROR && gift)
            *gift = held->anon;
        if (given != NO_ERROR && given != ERROR_INVALID_PROCID)
            rc = given;
    }
    // A note goes after its free: what a kill leaves noted may be freed
    // once too often, never forgotten.
    if (DosFreeMem(held->anon) != NO_ERROR && rc == NO_ERROR)
        rc = ERROR_INVALID_ADDRESS;
    held->anon = nullptr;
    ++count;
    for (int k = 0; k < kChurnNames; ++k) {
        if (DosFreeMem(held->named[k]) != NO_ERROR && rc == NO_ERROR)
            rc = ERROR_INVALID_ADDRESS;
        held->named[k] = nullptr;
        ++count;
    }
    return rc;
}
