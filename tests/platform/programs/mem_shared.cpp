// The other side of the shared-memory tests:
//   create NAME   creates a named object with a greeting, says "ready" and
//                 holds it until its input ends or a byte arrives
//   get NAME      gets the named object, prints its address and text and
//                 leaves a note at offset 64
//   commit NAME   gets the named object, reports whether its first page is
//                 committed, commits the second and writes there
//   getaddr HEX   gets a gettable object by its address and prints its text
//   given HEX     says "ready", waits, then queries and reads an object it
//                 was given
//   touch HEX     says "ready", waits, then reads an object it was given
//                 straight away
//   churn N       runs rounds of shared-memory calls until it is killed, as
//                 worker N (0 or 1) of the kill test's mailbox, giving its
//                 unnamed objects to the other worker (the next once the
//                 other freed the last); says "ready" after its first round
//   churn         the same without a mailbox, giving nothing
//   bigcommit     allocates and commits 32 MiB of shared memory in ways
//                 that a small instance folder refuses, then one page
//   check         allocates every name of the rounds and an unnamed object,
//                 prints its address and frees them
#include "mem_args.h"
#include "mem_churn.h"

static int churn(const char *worker)
{
    ChurnMailbox *box = nullptr;
    int me = worker[0] == '1' ? 1 : 0;
    if (worker[0]) {
        APIRET rc = DosGetNamedSharedMem(reinterpret_cast<PPVOID>(&box), CHURN_MAILBOX, kChurnRW);
        if (rc != NO_ERROR)
            return int(rc);
        PPIB pib;
        PTIB tib;
        DosGetInfoBlocks(&tib, &pib);
        box->pid[me] = pib->pib_ulpid;
    }
    ChurnHeld held = {};
    for (bool first = true;; first = false) {
        // What the other worker gave is freed before it gives again.
        PID giveTo = 0;
        if (box) {
            if (PVOID given = box->gift[1 - me]) {
                DosFreeMem(given);
                box->gift[1 - me] = nullptr;
            }
            giveTo = box->gift[me] ? 0 : box->pid[1 - me];
        }
        APIRET rc = churnRound(&held, giveTo, box ? &box->steps[me] : nullptr, box ? &box->gift[me] : nullptr);
        if (rc != NO_ERROR) {
            out("failed=");
            outHex(rc);
            out("\n");
            return int(rc);
        }
        if (first)
            out("ready\n");
    }
}

static void outCode(const char *key, APIRET rc)
{
    out(key);
    out("=");
    outHex(rc);
    out("\n");
}

static int bigCommit()
{
    const ULONG cb = 32 << 20;
    PVOID p = nullptr;
    outCode("committed", DosAllocSharedMem(&p, nullptr, cb, OBJ_GETTABLE | PAG_COMMIT | kChurnRW));
    outCode("reserved", DosAllocSharedMem(&p, nullptr, cb, OBJ_GETTABLE | kChurnRW));
    outCode("setmem", DosSetMem(p, cb, PAG_COMMIT | PAG_DEFAULT));
    outCode("page", DosSetMem(p, 0x1000, PAG_COMMIT | PAG_DEFAULT));
    static_cast<volatile char *>(p)[0] = 1;
    out("touched\n");
    return 0;
}

static int check()
{
    ChurnHeld held = {};
    for (int k = 0; k < kChurnNames; ++k) {
        char name[32];
        churnName(k, name);
        if (APIRET rc = DosAllocSharedMem(&held.named[k], name, 0x1000, PAG_COMMIT | kChurnRW))
            return int(rc);
    }
    if (APIRET rc = DosAllocSharedMem(&held.anon, nullptr, 0x1000, OBJ_GETTABLE | PAG_COMMIT | kChurnRW))
        return int(rc);
    out("anon=");
    outHex(ULONG(held.anon));
    out("\n");
    return 0;
}

static void showObject(PVOID p)
{
    out("addr=");
    outHex(ULONG(p));
    out("\ntext=");
    out(static_cast<const char *>(p));
    out("\n");
}

static void put(char *to, const char *text)
{
    while ((*to++ = *text++))
        ;
}

int main()
{
    char mode[16], arg[280];
    argWord(0, mode, sizeof(mode));
    argWord(1, arg, sizeof(arg));
    PVOID p = nullptr;
    if (sameText(mode, "churn"))
        return churn(arg);
    if (sameText(mode, "check"))
        return check();
    if (sameText(mode, "bigcommit"))
        return bigCommit();
    if (sameText(mode, "create")) {
        APIRET rc = DosAllocSharedMem(&p, arg, 0x3000, PAG_COMMIT | PAG_READ | PAG_WRITE);
        if (rc != NO_ERROR)
            return int(rc);
        put(static_cast<char *>(p), "hello from the creator");
        showObject(p);
        out("ready\n");
        awaitGo();
        return 0;
    }
    if (sameText(mode, "get")) {
        APIRET rc = DosGetNamedSharedMem(&p, arg, PAG_READ | PAG_WRITE);
        if (rc != NO_ERROR)
            return int(rc);
        showObject(p);
        put(static_cast<char *>(p) + 64, "the child was here");
        return 0;
    }
    if (sameText(mode, "commit")) {
        APIRET rc = DosGetNamedSharedMem(&p, arg, PAG_READ | PAG_WRITE);
        if (rc != NO_ERROR)
            return int(rc);
        ULONG cb = 0x1000, fl = 0;
        DosQueryMem(p, &cb, &fl);
        out("first=");
        outHex(fl);
        out("\ntext=");
        out(static_cast<const char *>(p));
        out("\n");
        char *second = static_cast<char *>(p) + 0x1000;
        rc = DosSetMem(second, 0x1000, PAG_COMMIT | PAG_DEFAULT);
        if (rc != NO_ERROR)
            return int(rc);
        put(second, "committed by the child");
        return 0;
    }
    p = reinterpret_cast<PVOID>(parseNumber(arg));
    if (sameText(mode, "getaddr")) {
        APIRET rc = DosGetSharedMem(p, PAG_READ);
        if (rc != NO_ERROR)
            return int(rc);
        showObject(p);
        return 0;
    }
    if (sameText(mode, "touch")) {
        out("ready\n");
        awaitGo();
        out("text=");
        out(static_cast<const char *>(p));
        out("\n");
        return 0;
    }
    if (sameText(mode, "given")) {
        out("ready\n");
        awaitGo();
        ULONG cb = 0x1000, fl = 0;
        APIRET rc = DosQueryMem(p, &cb, &fl);
        if (rc != NO_ERROR)
            return int(rc);
        out("flags=");
        outHex(fl);
        out("\n");
        if (fl & PAG_COMMIT)
            showObject(p);
        return DosFreeMem(p) == NO_ERROR ? 0 : 9;
    }
    return 1;
}
