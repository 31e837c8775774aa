// dlclose: frees a module handle from dlopen; -1 when the system refuses.
#include <dlfcn.h>
#include <PellanLIBC/logging.h>

#include "misc/dlfcn_state.h"

// Clears the shared last-error state, closes the handle through the back end and records the code,
// which dlerror reads later.
int dlclose(void *pvHandle)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "pvHandle=%p\n", pvHandle);
    corvx0::dlfcn::begin(dlfcn_dlclose);
    int rc = __libc_Back_ldrClose(reinterpret_cast<unsigned long>(pvHandle));
    // With no name passed, dlerror's text is just operation and code, as in "dlclose rc=6".
    corvx0::dlfcn::end(rc, nullptr);
    if (rc) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, __FILE__, __LINE__,
                             "ret -1 (rc=%d)\n", rc);
        return -1;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "ret 0\n");
    return 0;
}
