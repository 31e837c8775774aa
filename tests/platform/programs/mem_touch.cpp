// Touches memory in the way the argument says and reports how far it got:
//   committed  write and read a committed page (ends with 0)
//   reserved   read a page that is only reserved (faults)
//   readonly   write a page committed read-only (faults)
//   guard      read a guard page: the guard goes, the read works; prints
//              the attributes of that page and of the one before it
#include "mem_args.h"

int main()
{
    platformAlone();
    char mode[16];
    argWord(0, mode, sizeof(mode));
    PVOID p;
    ULONG flags = PAG_READ | PAG_WRITE | PAG_COMMIT;
    if (sameText(mode, "reserved"))
        flags = PAG_READ | PAG_WRITE;
    else if (sameText(mode, "readonly"))
        flags = PAG_READ | PAG_COMMIT;
    else if (sameText(mode, "guard"))
        flags = PAG_READ | PAG_WRITE | PAG_GUARD | PAG_COMMIT;
    if (DosAllocMem(&p, 0x2000, flags) != NO_ERROR)
        return 2;
    volatile ULONG *word = static_cast<volatile ULONG *>(p) + 1024;  // the second page
    out("touching\n");
    if (sameText(mode, "readonly")) {
        *word = 1;
    } else {
        ULONG v = *word;
        if (sameText(mode, "committed")) {
            *word = v + 0x1234;
            if (*word != 0x1234)
                return 3;
        }
    }
    out("survived\n");
    if (sameText(mode, "guard")) {
        ULONG cb = 0x1000, touched = 0, before = 0;
        DosQueryMem(const_cast<ULONG *>(word), &cb, &touched);
        cb = 0x1000;
        DosQueryMem(p, &cb, &before);
        out("touched=");
        outHex(touched);
        out("\nbefore=");
        outHex(before);
        out("\n");
    }
    return 0;
}
