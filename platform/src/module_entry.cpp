// The platform module's constructor: the platform starts before any other
// module of the process, the runtime library included.
#include "processstate.h"

__attribute__((constructor(101))) static void platformModuleInit(int argc, char **argv, char **envp)
{
    os2::platformStart(argc, argv, envp);
}
