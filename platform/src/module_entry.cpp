// The platform module's constructor: the platform starts before any other
// module of the process, the runtime library included.
#include <dlfcn.h>
#include <string.h>

#include "module_search.h"
#include "processstate.h"

__attribute__((constructor(101))) static void platformModuleInit(int argc, char **argv, char **envp)
{
    // The system's modules lie beside this one, wherever the runtime is
    // installed.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&platformModuleInit), &info) && info.dli_fname)
        if (const char *slash = strrchr(info.dli_fname, '/'))
            os2::setSystemLibraryFolder(info.dli_fname, size_t(slash - info.dli_fname));
    os2::platformStart(argc, argv, envp);
}
