// Freeing the inheritance block once program start-up has unpacked it.
//
// Minimal form until the shared process manager exists: no parent leaves
// a block, so there is nothing to free.
#include <PellanLIBC/startup_services.h>

extern "C" void __libc_spmInheritFree(void)
{
}
