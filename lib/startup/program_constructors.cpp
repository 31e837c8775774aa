// The program's own constructors and destructors, part of the start-up
// object: the constructors run right after _CRT_init, and the destructors
// are entered as the program's first exit handler, so that exit runs them
// after every handler registered later and before _CRT_term.
#include <PellanLIBC/atexit.h>
#include <os2/types.h>

extern "C" {
// Bounds of the program's constructor and destructor lists, provided by
// the linker (the destructors in the section program_sections.ld makes).
extern void (*const __init_array_start[])(void) __attribute__((weak, visibility("hidden")));
extern void (*const __init_array_end[])(void) __attribute__((weak, visibility("hidden")));
extern void (*const __program_fini_start[])(void) __attribute__((weak, visibility("hidden")));
extern void (*const __program_fini_end[])(void) __attribute__((weak, visibility("hidden")));
}

namespace {

constexpr unsigned long kExecutableModule = 1;  // the module handle of the executable

void runDestructors()
{
    for (auto *p = __program_fini_end; p != __program_fini_start;)
        (*--p)();
}

}  // namespace

extern "C" __attribute__((used)) void __program_constructors(void)
{
    // Start-up runs on the first thread alone: the record is written in
    // place, its type last.
    if (__program_fini_start != __program_fini_end) {
        __LIBC_PATEXITCHUNK chunk = __libc_gAtExitHead;
        if (chunk && chunk->c < __LIBC_ATEXIT_CHUNK_SIZE) {
            __LIBC_ATEXIT &rec = chunk->a[chunk->c];
            rec.hmod = kExecutableModule;
            rec.u.AtExit.pfnCallback = runDestructors;
            rec.enmType = __LIBC_ATEXITTYPE_ATEXIT;
            chunk->c = chunk->c + 1;
        }
    }
    for (auto *p = __init_array_start; p != __init_array_end; ++p)
        (*p)();
}
