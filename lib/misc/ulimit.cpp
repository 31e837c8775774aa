// ulimit and __ulimit: the SVID limits. File sizes are not limited;
// setting the limit is accepted and changes nothing.
#include <errno.h>
#include <stdarg.h>
#include <ulimit.h>

#include "malloc/default_heaps.h"

namespace {

constexpr long kFileSizeBlocks = 2097152;
constexpr long kDescriptors = 40;

}  // namespace

long __ulimit(int iCmd, long lNewLimit)
{
    switch (iCmd) {
    case UL_GETFSIZE:
        return kFileSizeBlocks;
    case UL_SETFSIZE:
        return lNewLimit;
    case UL_GMEMLIM: {
        heap_obj *pTop = _sys_top_heap_obj;
        return pTop ? long(reinterpret_cast<unsigned long>(pTop->end)) : 0;
    }
    case UL_GDESLIM:
        return kDescriptors;
    case UL_HEAPROOM: {
        unsigned long cb = __libc_back_heapRoom();
        return cb == (unsigned long)-1 ? 0 : long(cb);
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

long ulimit(int iCmd, ...)
{
    va_list args;
    va_start(args, iCmd);
    long lNewLimit = iCmd == UL_SETFSIZE ? va_arg(args, long) : 0;
    va_end(args);
    return __ulimit(iCmd, lNewLimit);
}
