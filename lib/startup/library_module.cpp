// The library's fork registration record. The linker places it first in
// the writable data (lib/corvx0_sets.ld), behind the marker word, so that
// the registered data range starts at the marker and runs to the end of
// the zeroed data.
#include <PellanLIBC/linkset.h>

#include "startup/library_module.h"

extern "C" char _end[];

namespace corvx0 {

__attribute__((section(".libc_data_head"), used)) LibraryDataHead gLibraryDataHead = {
    kLibraryDataMarker,
    {
        __LIBC_FORKMODULE_VERSION,
        _atfork_callback,
        __fork_parent1__,
        __fork_child1__,
        &gLibraryDataHead,
        _end,
        0,
        nullptr,
        {},
    },
};

}  // namespace corvx0
