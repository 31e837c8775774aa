// Lazy imports through the library's resolver. The stubs below are what a
// module's import table holds: they push the symbol, the function cell,
// the module name and the module-handle cell and jump to the resolver.
// The first word of the argument tail picks the import:
//   bind      DOSCALLS ordinal 348 (DosQuerySysInfo), called twice
//   noentry   LIBUNI ordinal 1, which this system does not provide
//   nomodule  a module that does not exist
#include <PellanLIBC/os2calls.h>

#include "../../../platform/programs/mem_args.h"

extern "C" {
void lazyStubSysInfo(void);
void lazyStubLibuni(void);
void lazyStubMissing(void);
HMODULE gHmodDoscalls, gHmodLibuni, gHmodMissing;
void *gpfnSysInfo = (void *)lazyStubSysInfo;
void *gpfnLibuni = (void *)lazyStubLibuni;
void *gpfnMissing = (void *)lazyStubMissing;
char gszDoscalls[] = "DOSCALLS";
char gszLibuni[] = "LIBUNI";
char gszMissing[] = "NOSUCHMOD";
}

asm(R"(
        .text
lazyStubSysInfo:
        pushl   $348
        pushl   $gpfnSysInfo
        pushl   $gszDoscalls
        pushl   $gHmodDoscalls
        jmp     __lazyimp_resolver
lazyStubLibuni:
        pushl   $1
        pushl   $gpfnLibuni
        pushl   $gszLibuni
        pushl   $gHmodLibuni
        jmp     __lazyimp_resolver
lazyStubMissing:
        pushl   $1
        pushl   $gpfnMissing
        pushl   $gszMissing
        pushl   $gHmodMissing
        jmp     __lazyimp_resolver
)");

namespace {

typedef APIRET(APIENTRY *PFNSYSINFO)(ULONG, ULONG, PVOID, ULONG);
typedef APIRET(APIENTRY *PFNANY)(ULONG);

void outPair(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

}  // namespace

int main()
{
    char word[16];
    argWord(0, word, sizeof(word));
    if (sameText(word, "bind")) {
        ULONG ulDirect = 0, ulFirst = 0, ulSecond = 0;
        DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &ulDirect, sizeof(ulDirect));
        outPair("firstRc", ((PFNSYSINFO)gpfnSysInfo)(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &ulFirst, 4));
        PFN pfnReal = nullptr;
        HMODULE hmod = 0;
        DosQueryModuleHandle("DOSCALLS", &hmod);
        DosQueryProcAddr(hmod, 348, nullptr, &pfnReal);
        outPair("cellBound", gpfnSysInfo == (void *)pfnReal);
        outPair("moduleCell", gHmodDoscalls == hmod && hmod != 0);
        void *pvCell = gpfnSysInfo;
        outPair("secondRc", ((PFNSYSINFO)gpfnSysInfo)(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &ulSecond, 4));
        outPair("cellKept", gpfnSysInfo == pvCell);
        outPair("values", ulFirst == ulDirect && ulSecond == ulDirect && ulDirect != 0);
        return 0;
    }
    out("calling\n");
    ((PFNANY)(sameText(word, "noentry") ? gpfnLibuni : gpfnMissing))(0);
    out("returned\n");
    return 0;
}
