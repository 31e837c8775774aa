/* The end of a process in a state the library cannot continue from.
   Internal to the library; exported for other libraries of the toolchain.

   The panic writes a report to handle 2 (banner, the message, the ids and
   status of the process and thread, the executable, and with a context
   record the faulting module and the registers), may break into a
   debugger and ask for a process dump, and ends the process with exit
   code 127. It uses no heap, stream or lock of the library. LIBC_PANIC
   holds its options, in any case and without separators: QUIET (no
   report), TERSE (no banner and no details), BREAKPOINT, NOBREAKPOINT,
   NODUMP.

   The message format knows %s, %p and %d/%u/%x (every number in hex, the
   last three with "0x"); each conversion takes one 32-bit argument. */
#ifndef _PELLANLIBC_PANIC_H_
#define _PELLANLIBC_PANIC_H_

#include <stdarg.h>
#include <sys/cdefs.h>

/* Panic flags */
#define __LIBC_PANIC_NO_BANNER  0x1     /* omit the "LIBC PANIC!!" banner */
#define __LIBC_PANIC_NO_SPM     0x2     /* leave the shared process manager alone */

__BEGIN_DECLS

/* pvCtx: NULL, or the OS/2 exception context record of a fault. */
__LIBC_EXPORT void __libc_Back_panic(unsigned fFlags, void *pvCtx, const char *pszFormat, ...)
    __attribute__((__noreturn__));
__LIBC_EXPORT void __libc_Back_panicV(unsigned fFlags, void *pvCtx, const char *pszFormat, va_list args)
    __attribute__((__noreturn__));

__END_DECLS

#endif
