/* Non-local jumps. */
#ifndef _SETJMP_H_
#define _SETJMP_H_

#include <sys/cdefs.h>

/* Words 0-6: EBX, ESI, EDI, ESP inside setjmp, EBP, the return address
   and the head of the thread's OS/2 exception-handler chain; the words
   after them belong to sigsetjmp. */
typedef int jmp_buf[16];

__BEGIN_DECLS

__LIBC_EXPORT int setjmp(jmp_buf) __asm__("_std_setjmp") __attribute__((__returns_twice__));
__LIBC_EXPORT __attribute__((__noreturn__)) void longjmp(jmp_buf, int) __asm__("_std_longjmp");

/* setjmp's record, then word 7 telling whether the mask was saved and
   words 8-9 holding it. siglongjmp puts a saved mask back first. */
typedef jmp_buf sigjmp_buf;
__LIBC_EXPORT int sigsetjmp(sigjmp_buf, int) __asm__("_std_sigsetjmp") __attribute__((__returns_twice__));
__LIBC_EXPORT __attribute__((__noreturn__)) void siglongjmp(sigjmp_buf, int) __asm__("_std_siglongjmp");

__END_DECLS

#endif
