// sync's back end: the kernel writes out its file-system buffers and shuts
// nothing down.
#include <os2.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>

extern "C" void __libc_Back_fsSync(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_FS, __func__, "\n");
    APIRET rc = DosShutdown(1);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_FS, __func__, "ret void - DosShutdown -> %d\n", int(rc));
}
