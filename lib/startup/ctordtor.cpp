// Constructor and destructor lists, in either form:
//   set form:     0xFFFFFFFE, function pointers, 0
//   counted form: n, 0xFFFFFFFF, n-1 function pointers; passed by the
//                 address of n or of the -1 word (n is then the word in
//                 front of it). A list whose second word is not -1 is empty.
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>

namespace {

typedef void (*PFNCTOR)(void);

constexpr int kSetMarker = -2;
constexpr int kCountedMarker = -1;

// The entries of a list, first to last.
struct Entries {
    PFNCTOR *pFirst = nullptr;
    unsigned c = 0;
};

Entries entriesOf(int *piList)
{
    Entries e;
    if (!piList)
        return e;
    if (piList[0] == kSetMarker) {
        e.pFirst = reinterpret_cast<PFNCTOR *>(piList + 1);
        while (e.pFirst[e.c])
            ++e.c;
        return e;
    }
    int *piMarker = piList[0] == kCountedMarker ? piList : piList + 1;
    if (*piMarker != kCountedMarker)
        return e;
    int cWords = piMarker[-1];
    if (cWords > 1) {
        e.pFirst = reinterpret_cast<PFNCTOR *>(piMarker + 1);
        e.c = static_cast<unsigned>(cWords - 1);
    }
    return e;
}

void logList(const char *pszFunction, int *piList)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, pszFunction, "ptr=%p:{%d}\n", piList,
                  piList ? piList[0] : 0);
}

}  // namespace

extern "C" {

void __ctordtorInit1(int *piList)
{
    logList(__func__, piList);
    Entries e = entriesOf(piList);
    for (unsigned i = 0; i < e.c; ++i)
        e.pFirst[i]();
}

void __ctordtorTerm1(int *piList)
{
    logList(__func__, piList);
    Entries e = entriesOf(piList);
    for (unsigned i = e.c; i-- > 0;)
        e.pFirst[i]();
}

}  // extern "C"
