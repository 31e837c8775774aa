// The C runtime part of the library's load and unload.
//
// The compiler support's constructor and destructor runners have nothing
// to run in this library: it is built without exception frames, and the
// host loader runs the ELF initialisers itself, the library's entry
// routine among them.
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>

extern "C" unsigned long _DLL_InitTerm(unsigned long hmod, unsigned long fFlag)
{
    switch (fFlag) {
    case 0:
        if (int rc = _CRT_init(); rc != 0) {
            __libc_LogErrorLeave(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, __FILE__, __LINE__,
                                 "ret 0 - _CRT_init() failed, rc=%d (hmod=%#lx)\n", rc, hmod);
            return 0;
        }
        return 1;
    case 1:
        _CRT_term();
        __libc_CrtTermAtModuleEnd();
        return 1;
    default:
        return 0;
    }
}
