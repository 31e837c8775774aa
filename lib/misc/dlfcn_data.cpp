// The last-error state of the dl calls, shared by the whole process.
#include <PellanLIBC/loader.h>

dlfcn_enmOp __libc_dlfcn_enmLastOp = dlfcn_none;
unsigned __libc_dlfcn_uLastError = 0;
char __libc_dlfcn_szLastError[__LIBC_DLFCN_TEXT_SIZE];
