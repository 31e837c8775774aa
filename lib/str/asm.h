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

/* Continues in `form`, the SSE2 form of the routine (lib/str/sse2), when
   the library chose the SSE2 forms at start-up; the arguments stay where
   the caller put them. Uses ECX. The routine finds its own address with
   a call to the next instruction, which processors do not take for a
   call that returns (a call to a separate routine that returns the
   address costs several times as much at this point). */
#define SSE2_FORM(form)                                  \
    call    9f;                                          \
9:  popl    %ecx;                                        \
    addl    $_GLOBAL_OFFSET_TABLE_ + (. - 9b), %ecx;     \
    cmpb    $0, __libc_gfStrSse2@GOTOFF(%ecx);           \
    jne     form

/* No executable stack for any object of the library. */
#define NO_EXEC_STACK .section .note.GNU-stack, "", @progbits

#endif

#ifdef __ASSEMBLER__

/* Copies and fills below this length move their words and bytes one
   string instruction at a time, without the start-up cost of a repeat. */
#define SHORT_BELOW 32
/* From this length on, copies and fills first align the destination. */
#define ALIGN_FROM 256
/* Below these lengths, copies and fills take their SSE2 forms, where the
   library chose those: the repeated moves and stores start too slowly. */
#define SSE2_COPY_BELOW 1024
#define SSE2_FILL_BELOW 2048

/* Copies ECX bytes from ESI up to EDI: for longer copies first single
   bytes until the destination is 4-aligned, then 32-bit words, then the
   remaining bytes. A step with nothing to do is skipped, since starting a
   repeated move costs more than the few bytes of a short copy. Leaves ESI
   and EDI just past the two areas; uses ECX and EDX. */
.macro COPY_UP
    movl    %ecx, %edx
    cmpl    $SHORT_BELOW, %ecx
    jb      .Lcopy_up_short\@
    cmpl    $ALIGN_FROM, %ecx
    jb      .Lcopy_up_words\@
    testl   $3, %edi
    jz      .Lcopy_up_words\@
    movl    %edi, %ecx
    negl    %ecx
    andl    $3, %ecx
    subl    %ecx, %edx
    rep movsb
.Lcopy_up_words\@:
    movl    %edx, %ecx
    shrl    $2, %ecx
    jz      .Lcopy_up_bytes\@
    rep movsl
.Lcopy_up_bytes\@:
    andl    $3, %edx
    jz      .Lcopy_up_done\@
    movl    %edx, %ecx
    rep movsb
    jmp     .Lcopy_up_done\@
.Lcopy_up_short\@:
    shrl    $2, %ecx
    jz      .Lcopy_up_short_bytes\@
.Lcopy_up_short_word\@:
    movsl
    decl    %ecx
    jnz     .Lcopy_up_short_word\@
.Lcopy_up_short_bytes\@:
    andl    $3, %edx
    jz      .Lcopy_up_done\@
.Lcopy_up_short_byte\@:
    movsb
    decl    %edx
    jnz     .Lcopy_up_short_byte\@
.Lcopy_up_done\@:
.endm

/* Stores EAX (a byte repeated four times) into ECX bytes from EDI up, in
   the same steps as COPY_UP. Leaves EDI past the area; uses ECX and EDX. */
.macro FILL_UP
    movl    %ecx, %edx
    cmpl    $SHORT_BELOW, %ecx
    jb      .Lfill_up_short\@
    cmpl    $ALIGN_FROM, %ecx
    jb      .Lfill_up_words\@
    testl   $3, %edi
    jz      .Lfill_up_words\@
    movl    %edi, %ecx
    negl    %ecx
    andl    $3, %ecx
    subl    %ecx, %edx
    rep stosb
.Lfill_up_words\@:
    movl    %edx, %ecx
    shrl    $2, %ecx
    jz      .Lfill_up_bytes\@
    rep stosl
.Lfill_up_bytes\@:
    andl    $3, %edx
    jz      .Lfill_up_done\@
    movl    %edx, %ecx
    rep stosb
    jmp     .Lfill_up_done\@
.Lfill_up_short\@:
    shrl    $2, %ecx
    jz      .Lfill_up_short_bytes\@
.Lfill_up_short_word\@:
    stosl
    decl    %ecx
    jnz     .Lfill_up_short_word\@
.Lfill_up_short_bytes\@:
    andl    $3, %edx
    jz      .Lfill_up_done\@
.Lfill_up_short_byte\@:
    stosb
    decl    %edx
    jnz     .Lfill_up_short_byte\@
.Lfill_up_done\@:
.endm

#endif
