// Prints what DosQueryMem says about the program's own data, its stack, its
// code and its process block: "name=flags size" per line.
#include "mem_args.h"

static ULONG initialised = 0x5A5A5A5A;
static ULONG zeroed[4];

static void show(const char *label, const void *p)
{
    ULONG cb = 0x100000, fl = 0;
    APIRET rc = DosQueryMem(const_cast<void *>(p), &cb, &fl);
    out(label);
    out("=");
    outHex(rc ? 0xFFFFFFFF : fl);
    out(" ");
    outHex(cb);
    out("\n");
}

int main()
{
    ULONG local = initialised + zeroed[0];
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    show("data", &initialised);
    show("bss", zeroed);
    show("stack", &local);
    show("code", reinterpret_cast<const void *>(&main));
    show("block", pib);
    return local == 0x5A5A5A5A ? 0 : 1;
}
