// The library's own fork registration record, at the very start of its
// writable data.
#pragma once

#include <PellanLIBC/fork.h>

namespace corvx0 {

// The marker word in front of the record.
constexpr unsigned kLibraryDataMarker = 0x00BA0BAB;

struct LibraryDataHead {
    unsigned          uMarker;
    __LIBC_FORKMODULE Module;
};

extern LibraryDataHead gLibraryDataHead;

}  // namespace corvx0
