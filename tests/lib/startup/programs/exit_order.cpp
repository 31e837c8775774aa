// Exit handlers put straight into the chunks, as atexit and on_exit write
// them. Each handler prints its name.
//   order   A (atexit), B (on_exit), an unloaded and a claimed record, D,
//           which registers E while exit runs, and in a newer chunk N;
//           main returns 3
//   reexit  A, B, C (calls exit(7)), D; main returns 1
//   now     A, then _exit(5)
#include <os2.h>
#include <PellanLIBC/atexit.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

__LIBC_ATEXITCHUNK gNewerChunk;
char gszUser[] = "user";

__LIBC_PATEXIT claim(__LIBC_PATEXITCHUNK pChunk)
{
    unsigned iSlot = pChunk->c;
    pChunk->c = iSlot + 1;
    return &pChunk->a[iSlot];
}

void addAtExit(void (*pfn)(void), __LIBC_ATEXITTYPE enmType = __LIBC_ATEXITTYPE_ATEXIT)
{
    __LIBC_PATEXIT pRec = claim(__libc_gAtExitHead);
    pRec->u.AtExit.pfnCallback = pfn;
    pRec->enmType = enmType;
}

void handlerA() { out("A\n"); }
void handlerB(int iStatus, void *pvUser)
{
    out("B ");
    outHex(ULONG(iStatus));
    out(" ");
    out(static_cast<const char *>(pvUser));
    out("\n");
}
void handlerC()
{
    out("C\n");
    exit(7);
}
void handlerE() { out("E\n"); }
void handlerD()
{
    out("D\n");
    if (__libc_gAtExitHead->pNext)  // the order case: E lands in the slot D left
        addAtExit(handlerE);
}
void handlerN() { out("N\n"); }
void handlerSkipped() { out("skipped\n"); }

}  // namespace

int main(int argc, char **argv)
{
    const char *pszMode = argc > 1 ? argv[1] : "";
    addAtExit(handlerA);
    if (!strcmp(pszMode, "now"))
        _exit(5);

    __LIBC_PATEXIT pRec = claim(__libc_gAtExitHead);
    pRec->u.OnExit.pfnCallback = handlerB;
    pRec->u.OnExit.pvUser = gszUser;
    pRec->enmType = __LIBC_ATEXITTYPE_ONEXIT;

    if (!strcmp(pszMode, "reexit")) {
        addAtExit(handlerC);
        addAtExit(handlerD);
        return 1;
    }
    addAtExit(handlerSkipped, __LIBC_ATEXITTYPE_UNLOADED);
    addAtExit(handlerSkipped, __LIBC_ATEXITTYPE_TRANS);
    addAtExit(handlerD);
    gNewerChunk.pNext = __libc_gAtExitHead;
    __libc_gAtExitHead = &gNewerChunk;
    addAtExit(handlerN);
    return 3;
}
