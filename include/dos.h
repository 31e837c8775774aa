/* The old DOS interface: software interrupts. */
#ifndef _DOS_H_
#define _DOS_H_

#include <sys/cdefs.h>

/* The register record of _int86: six 32-bit registers, then the flags
   (output only); the word and byte views name their low parts. */
struct _DWORDREGS {
    unsigned int eax, ebx, ecx, edx, esi, edi, eflags;
};
struct _WORDREGS {
    unsigned short ax, __ax_hi, bx, __bx_hi, cx, __cx_hi, dx, __dx_hi, si, __si_hi, di, __di_hi, flags, __flags_hi;
};
struct _BYTEREGS {
    unsigned char al, ah, __ax_hi[2], bl, bh, __bx_hi[2], cl, ch, __cx_hi[2], dl, dh, __dx_hi[2];
};
union REGS {
    struct _DWORDREGS e;
    struct _WORDREGS x;
    struct _BYTEREGS h;
};

__BEGIN_DECLS

/* A software interrupt with the input registers. No interrupt reaches
   this system's kernel from a program: -1 with ENOSYS, the output record
   holding the input registers and the carry flag. */
__LIBC_EXPORT int _int86(int __intno, const union REGS *__in, union REGS *__out);

__END_DECLS

#endif
