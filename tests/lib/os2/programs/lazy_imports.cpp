// Lazy imports through the library's resolver. The stubs below are what a
// module's import table holds: they push the symbol, the function cell,
// the module name and the module-handle cell and jump to the resolver.
// The first word of the argument tail picks the import:
//   bind      DOSCALLS ordinal 348 (DosQuerySysInfo), called twice
//   registers lazytgt.dll ordinal 1, which reports EAX, ECX and EDX
//   noentry   LIBUNI ordinal 999, which no ordinal table lists
//   nomodule  a module that does not exist
#include <PellanLIBC/os2calls.h>

#include "../../../platform/programs/mem_args.h"

extern "C" {
void lazyStubSysInfo(void);
void lazyStubLibuni(void);
void lazyStubMissing(void);
void lazyStubRegisters(void);
HMODULE gHmodDoscalls, gHmodLibuni, gHmodMissing, gHmodTarget;
void *gpfnRegisters = (void *)lazyStubRegisters;
char gszTarget[] = "LAZYTGT";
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
        pushl   $999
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
lazyStubRegisters:
        pushl   $1
        pushl   $gpfnRegisters
        pushl   $gszTarget
        pushl   $gHmodTarget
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

// Calls the registers import with known values in EAX, ECX and EDX.
ULONG callWithRegisters(ULONG aulSeen[3])
{
    ULONG ulResult;
    __asm__ __volatile__(
        "pushl  %[seen]\n\t"
        "movl   $0x11111111, %%eax\n\t"
        "movl   $0x22222222, %%ecx\n\t"
        "movl   $0x33333333, %%edx\n\t"
        "call   *gpfnRegisters\n\t"
        "addl   $4, %%esp"
        : "=a"(ulResult)
        : [seen] "r"(aulSeen)
        : "ecx", "edx", "memory");
    return ulResult;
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
    if (sameText(word, "registers")) {
        for (int i = 0; i < 2; ++i) {
            ULONG aulSeen[3] = {0, 0, 0};
            const char *apszKeys[2][4] = {{"result1", "eax1", "ecx1", "edx1"}, {"result2", "eax2", "ecx2", "edx2"}};
            outPair(apszKeys[i][0], callWithRegisters(aulSeen));
            for (int r = 0; r < 3; ++r)
                outPair(apszKeys[i][r + 1], aulSeen[r]);
        }
        return 0;
    }
    out("calling\n");
    ((PFNANY)(sameText(word, "noentry") ? gpfnLibuni : gpfnMissing))(0);
    out("returned\n");
    return 0;
}
