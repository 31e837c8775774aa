// The exit-handler chunks: the first one static, newer ones pushed at the
// head by the registration functions.
#include <PellanLIBC/atexit.h>

namespace {

__LIBC_ATEXITCHUNK gAtExitChunk;

}  // namespace

__LIBC_PATEXITCHUNK volatile __libc_gAtExitHead = &gAtExitChunk;
