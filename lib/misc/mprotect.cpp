// mprotect: every page the range touches, over the memory back end.
#include <stdint.h>
#include <sys/mman.h>
#include <PellanLIBC/back_mman.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

// Widens the range to whole 4096-byte pages: 0x20 bytes at 0x1ff0 become 0x1000 up to 0x3000, two
// pages.
int mprotect(void *pv, size_t cb, int fProt)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MMAN, __func__, "pv=%p cb=%#x fProt=%#x\n", pv, cb, fProt);
    constexpr uintptr_t kPageMask = 4095;
    const uintptr_t uFirst = uintptr_t(pv) & ~kPageMask;
    const uintptr_t uEnd = (uintptr_t(pv) + cb + kPageMask) & ~kPageMask;
    // The second test catches a wrapping pv + cb, the first a wrap caused only by rounding the end
    // up.
    int rc = uEnd < uFirst || uintptr_t(pv) + cb < uintptr_t(pv)
                 ? -ENOMEM
                 : __libc_Back_mmanProtect(reinterpret_cast<void *>(uFirst), uEnd - uFirst, unsigned(fProt));
    return corvx0::frontEndResult(uTS, __LIBC_LOG_GRP_MMAN, __func__, rc);
}
