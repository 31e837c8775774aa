// fsync and sync: a descriptor's buffers, and the whole system's.
#include <errno.h>
#include <os2.h>
#include <unistd.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>

extern "C" {

int fsync(int handle)
{
    // The handle of all files is no descriptor.
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    if (APIRET rc = DosResetBuffer(HFILE(handle)); rc != NO_ERROR) {
        errno = __libc_native2errno(rc);
        return -1;
    }
    return 0;
}

void sync(void)
{
    __libc_Back_fsSync();
}

}  // extern "C"
