// The C runtime initialisation and termination, reference-counted: only
// the first _CRT_init runs __crtinit1__ and only the last _CRT_term runs
// __crtexit1__ (backwards). Programs, the library's own entry and abort
// may all call them.
#include <errno.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

namespace {

int gcCrtRefs;

}  // namespace

extern "C" {

int _CRT_init(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "\n");
    int cRefs = __atomic_add_fetch(&gcCrtRefs, 1, __ATOMIC_SEQ_CST);
    if (cRefs == 1) {
        __ctordtorInit1(reinterpret_cast<int *>(__crtinit1__));
        errno = 0;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "ret 0 (cRefs=%d)\n", cRefs);
    return 0;
}

void _CRT_term(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "\n");
    int cRefs = __atomic_sub_fetch(&gcCrtRefs, 1, __ATOMIC_SEQ_CST);
    if (cRefs < 0) {
        // One termination too many: keep the count at 0, so that a later
        // _CRT_init still starts the runtime again.
        __atomic_add_fetch(&gcCrtRefs, 1, __ATOMIC_SEQ_CST);
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, __FILE__, __LINE__, "cRefs=%d\n",
                             cRefs);
        return;
    }
    if (cRefs == 0)
        __ctordtorTerm1(reinterpret_cast<int *>(__crtexit1__));
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "ret void (cRefs=%d)\n", cRefs);
}

void __libc_CrtTermAtModuleEnd(void)
{
    int cRefs = __atomic_exchange_n(&gcCrtRefs, 0, __ATOMIC_SEQ_CST);
    if (cRefs > 0) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "cRefs=%d\n", cRefs);
        __ctordtorTerm1(reinterpret_cast<int *>(__crtexit1__));
    }
}

}  // extern "C"
