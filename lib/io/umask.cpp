// umask: the file-creation mask, replaced in one exchange.
#include <sys/stat.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>

// Swaps the new mask in atomically, so concurrent callers each get the value they replaced; bits
// outside 0777 are dropped, so 01022 is stored as 022.
mode_t umask(mode_t mask)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_IO, "_std_umask", "mask=0%o\n", unsigned(mask));
    mode_t Old = __atomic_exchange_n(&__libc_gfsUMask, unsigned(mask & 0777), __ATOMIC_ACQ_REL);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_IO, "_std_umask", "ret 0%o (%d)\n", unsigned(Old), int(Old));
    return Old;
}
