// A library module whose termination writes a line to the log, so that a
// test sees whether, how often and when the modules' termination ran.
#include <PellanLIBC/logging.h>

namespace {

__attribute__((destructor)) void moduleEnds()
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, "end_module", "module ends\n");
}

}  // namespace
