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
#include "mem_args.h"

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
