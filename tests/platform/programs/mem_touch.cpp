// Touches memory in the way the argument says and reports how far it got:
//   committed  write and read a committed page (ends with 0)
//   reserved   read a page that is only reserved (faults)
//   readonly   write a page committed read-only (faults)
#include "mem_args.h"

int main()
{
    char mode[16];
    argWord(0, mode, sizeof(mode));
    PVOID p;
    ULONG flags = PAG_READ | PAG_WRITE | PAG_COMMIT;
    if (sameText(mode, "reserved"))
        flags = PAG_READ | PAG_WRITE;
    else if (sameText(mode, "readonly"))
        flags = PAG_READ | PAG_COMMIT;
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
    return 0;
}
