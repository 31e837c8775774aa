// The exit handlers of a module that is being unloaded: every atexit and
// on_exit record the module registered is marked unloaded, so that exit
// skips it. A record whose type is set after the look counts as the
// module's own late registration and is left alone.
#include <PellanLIBC/atexit.h>
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_atexit_unload(unsigned long hmod)
{
    for (__LIBC_PATEXITCHUNK pChunk = __libc_gAtExitHead; pChunk; pChunk = pChunk->pNext) {
        unsigned c = __atomic_load_n(&pChunk->c, __ATOMIC_ACQUIRE);
        for (unsigned i = 0; i < c && i < __LIBC_ATEXIT_CHUNK_SIZE; ++i) {
            __LIBC_ATEXIT &rec = pChunk->a[i];
            if (rec.hmod != hmod)
                continue;
            __LIBC_ATEXITTYPE enmType = __atomic_load_n(&rec.enmType, __ATOMIC_ACQUIRE);
            if (enmType == __LIBC_ATEXITTYPE_ATEXIT || enmType == __LIBC_ATEXITTYPE_ONEXIT)
                __atomic_compare_exchange_n(&rec.enmType, &enmType, __LIBC_ATEXITTYPE_UNLOADED, false,
                                            __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        }
    }
    return 0;
}
