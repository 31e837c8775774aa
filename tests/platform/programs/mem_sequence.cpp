// Allocates and frees in a fixed order and prints every address it got, so
// that two runs of the program can be compared.
#include "mem_args.h"

static void show(const char *label, PVOID p)
{
    out(label);
    out("=");
    outHex(ULONG(p));
    out("\n");
}

int main()
{
    PVOID a, b, c, d, e, s;
    PULONG t1, t2;
    DosAllocMem(&a, 100000, PAG_COMMIT | PAG_READ | PAG_WRITE);
    DosAllocMem(&b, 0x30000, PAG_READ | PAG_WRITE);
    DosAllocMem(&c, 0x20000, OBJ_ANY | PAG_COMMIT | PAG_READ | PAG_WRITE);
    DosFreeMem(a);
    DosAllocMem(&d, 0x8000, PAG_COMMIT | PAG_READ);
    DosAllocMem(&e, 0x10000, OBJ_ANY | PAG_READ);
    DosAllocSharedMem(&s, nullptr, 0x10000, OBJ_GETTABLE | PAG_COMMIT | PAG_READ | PAG_WRITE);
    DosAllocThreadLocalMemory(1, &t1);
    DosAllocThreadLocalMemory(2, &t2);
    show("a", a);
    show("b", b);
    show("c", c);
    show("d", d);
    show("e", e);
    show("s", s);
    show("t1", t1);
    show("t2", t2);
    return 0;
}
