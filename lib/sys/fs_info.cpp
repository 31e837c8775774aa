// File-system information objects.
//
// No descriptor holds an object yet: releasing one has nothing to do.
#include <PellanLIBC/fsinfo.h>

extern "C" void __libc_back_fsInfoObjRelease(struct __libc_FileSystemInfo *)
{
}
