// The mark that the process's program has started (signals may then be
// sent to it).
//
// The mark lives in this process only.
#include <PellanLIBC/startup_services.h>

namespace {

int gfExeInited;

}  // namespace

extern "C" int __libc_spmExeInited(void)
{
    return __atomic_exchange_n(&gfExeInited, 1, __ATOMIC_SEQ_CST);
}
