// _libc_32to16 and _libc_16to32: the 16:16 far pointer of a flat address
// and the flat address of a far pointer, as the system's tiling gives them.
#include <PellanLIBC/os2calls.h>

ULONG _libc_32to16(void *pv)
{
    return DosFlatToSel(pv);
}

void *_libc_16to32(ULONG fp)
{
    return DosSelToFlat(fp);
}
