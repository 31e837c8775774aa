// Reports what the start-up object handed to main: the arguments with
// their flag bytes, the environment, where the hand-over block lies, the
// main thread's exception registration, the FPU control word and the
// direction flag. "exit=N" as the first argument makes N main's result.
#include <os2.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/signals.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"

extern "C" char **_org_environ;
extern "C" char _end[];

// The head of the program's data object, as the start-up object lays it out.
struct DataHead {
    ULONG uMarker;
    void *pvLinkSets;
    __LIBC_FORKMODULE Module;
};
extern "C" DataHead __program_data_head;

namespace {

void outLine(const char *key, const char *value)
{
    out(key);
    out("=");
    out(value);
    out("\n");
}

void outFlag(const char *key, bool f) { outLine(key, f ? "1" : "0"); }

int giSomeData = 1;

// The marker, the link-time sets and the fork record, ahead of the
// program's other data.
void outDataHead()
{
    const DataHead &h = __program_data_head;
    outFlag("head_marker", h.uMarker == 0x00BA0BAB && sizeof(h.Module) == 64);
    outFlag("head_first", reinterpret_cast<const char *>(&h) < reinterpret_cast<const char *>(&giSomeData));
    outFlag("head_sets", h.pvLinkSets == static_cast<void *>(__crtinit1__) &&
                             *static_cast<ULONG *>(h.pvLinkSets) == __LIBC_SET_MARKER);
    const __LIBC_FORKMODULE &m = h.Module;
    outFlag("head_module", m.uVersion == __LIBC_FORKMODULE_VERSION && m.pfnAtFork == _atfork_callback &&
                               m.papParent1 == __fork_parent1__ && m.papChild1 == __fork_child1__ &&
                               m.pvDataSegBase == &h && m.pvDataSegEnd == _end &&
                               m.fFlags == __LIBC_FORKMODULE_FLAGS_EXECUTABLE);
}

// The flag byte in front of the text, then the text, in hex.
void outArgument(const char *psz)
{
    out("arg=");
    outBytes(psz - 1, 1);
    outBytes(psz, ULONG(strlen(psz)));
    out("\n");
}

}  // namespace

int main(int argc, char **argv, char **envp)
{
    unsigned short usFpu;
    unsigned long fl;
    __asm__ __volatile__("fnstcw %0" : "=m"(usFpu));
    __asm__ __volatile__("pushfl; popl %0" : "=r"(fl));

    out("argc=");
    outHex(ULONG(argc));
    out("\n");
    for (int i = 0; i < argc; ++i)
        outArgument(argv[i]);
    outFlag("argv_ends", argv[argc] == nullptr);
    for (char **ppsz = envp; *ppsz; ++ppsz) {
        out("env=");
        outBytes(*ppsz, ULONG(strlen(*ppsz)));
        out("\n");
    }
    outFlag("envp_is_environ", envp == environ && envp == _org_environ);

    // The hand-over block: argc, argv and environ (main's arguments), the
    // registration record, then the argv array. main may work on copies
    // of its arguments, so the block is found from the array.
    char *pbBlock = reinterpret_cast<char *>(argv) - 20;
    auto *pauBlock = reinterpret_cast<ULONG *>(pbBlock);
    outFlag("block_aligned", (ULONG(pbBlock) & 15) == 0);
    outFlag("block_holds_arguments", pauBlock[0] == ULONG(argc) && pauBlock[1] == ULONG(argv) &&
                                         pauBlock[2] == ULONG(envp));
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    auto pRec = static_cast<PEXCEPTIONREGISTRATIONRECORD>(ptib->tib_pexchain);
    outFlag("xcpt_in_block", reinterpret_cast<char *>(pRec) == pbBlock + 12 &&
                                 reinterpret_cast<void *>(pRec->ExceptionHandler) ==
                                     reinterpret_cast<void *>(__libc_Back_exceptionHandler));
    out("fpu=");
    outHex(usFpu);
    out("\n");
    outFlag("df", fl & 0x400);
    outDataHead();

    if (argc > 1 && !strncmp(argv[1], "exit=", 5))
        return int(strtol(argv[1] + 5, nullptr, 0));
    return 0;
}
