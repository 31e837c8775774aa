// _execname: the path of the running program; _core: no core dumps.
#include <io.h>
#include <os2/module.h>
#include <os2/process.h>
#include <stdlib.h>

int _execname(char *pszDst, size_t cbDst)
{
    if (cbDst == 0)
        return -1;
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    if (DosQueryModuleName(ppib->pib_hmte, cbDst, pszDst) != 0) {
        *pszDst = '\0';
        return -1;
    }
    return 0;
}

int _core(int handle)
{
    (void)handle;
    return -1;
}
