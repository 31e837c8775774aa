/* Helpers for the string routines written in i386 assembly.

   The routines follow the C calling convention of the library: arguments
   on the stack, the result in EAX, EBX/ESI/EDI/EBP preserved, and the
   direction flag clear on entry and on return. */
#ifndef LIB_STR_ASM_H
#define LIB_STR_ASM_H

/* An exported routine. */
#define ENTRY(name)              \
    .text;                       \
    .p2align 4;                  \
    .globl name;                 \
    .type name, @function;       \
    name:

/* A second exported name at the same address as the routine that
   follows (index for strchr, and so on). */
#define ALIAS(name)              \
    .globl name;                 \
    .type name, @function;       \
    name:

#define END(name) .size name, . - name

/* The name under which the compiler calls the routine that follows when
   it generates a block copy, fill or compare (memcpy, memmove, memset,
   memcmp). Hidden: inside the library such calls bind here, and the name
   is never exported. */
#define COMPILER_BUILTIN(name)   \
    .globl name;                 \
    .hidden name;                \
    .type name, @function;       \
    name:

/* No executable stack for any object of the library. */
#define NO_EXEC_STACK .section .note.GNU-stack, "", @progbits

#endif

#ifdef __ASSEMBLER__

/* Copies ECX bytes from ESI up to EDI: single bytes until the destination
   is 4-aligned (for copies long enough to gain from it), then 32-bit words,
   then the remaining bytes. Leaves ESI and EDI just past the two areas and
   ECX zero; uses EDX. */
.macro COPY_UP
    movl    %ecx, %edx
    cmpl    $16, %ecx
    jb      .Lcopy_up_tail\@
    movl    %edi, %ecx
    negl    %ecx
    andl    $3, %ecx
    subl    %ecx, %edx
    rep movsb
    movl    %edx, %ecx
    shrl    $2, %ecx
    rep movsl
    andl    $3, %edx
.Lcopy_up_tail\@:
    movl    %edx, %ecx
    rep movsb
.endm

/* Stores EAX (a byte repeated four times) into ECX bytes from EDI up, in
   the same steps as COPY_UP. Leaves EDI past the area; uses EDX. */
.macro FILL_UP
    movl    %ecx, %edx
    cmpl    $16, %ecx
    jb      .Lfill_up_tail\@
    movl    %edi, %ecx
    negl    %ecx
    andl    $3, %ecx
    subl    %ecx, %edx
    rep stosb
    movl    %edx, %ecx
    shrl    $2, %ecx
    rep stosl
    andl    $3, %edx
.Lfill_up_tail\@:
    movl    %edx, %ecx
    rep stosb
.endm

#endif
