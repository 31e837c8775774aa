// The head of a program's data object: the marker word, the address of
// the program's link-time sets and the program's fork registration
// record. The linker puts it first in the writable data (corvx0_sets.ld),
// so that the registered data range runs from the marker to the end of
// the zeroed data.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

extern "C" char _end[];

struct ProgramDataHead {
    unsigned uMarker;
    void *pvLinkSets;
    __LIBC_FORKMODULE Module;  // the start-up object registers it
};

static_assert(sizeof(__LIBC_FORKMODULE) == 64);

extern "C" ProgramDataHead __program_data_head;

__attribute__((section(".libc_data_head"), used)) ProgramDataHead __program_data_head = {
    0x00BA0BAB,
    __crtinit1__,  // the first of the sets
    {
        __LIBC_FORKMODULE_VERSION,
        _atfork_callback,
        __fork_parent1__,
        __fork_child1__,
        &__program_data_head,
        _end,
        __LIBC_FORKMODULE_FLAGS_EXECUTABLE,
        nullptr,
        {},
    },
};
