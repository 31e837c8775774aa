// Freeing the inheritance block once program start-up has unpacked it.
//
// No parent leaves a block here, so there is nothing to free.
#include <PellanLIBC/startup_services.h>

extern "C" void __libc_spmInheritFree(void)
{
}
