/* The calling thread's id in its thread information block: the TIB's
   pointer to the TIB2 is at fs:12, and the id is the TIB2's first word.
   FS is loaded with the thread-information selector (DosTIB, an absolute
   symbol of the platform, read through the GOT) for the access and
   restored afterwards. */

/* Loads FS with DosTIB, keeping the old selector in DX; clobbers ECX. */
.macro LOAD_TIB_SELECTOR
    call    1f
1:  popl    %ecx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ecx
    movl    DosTIB@GOT(%ecx), %eax
    movw    %fs, %dx
    movw    %ax, %fs
.endm

    .text
    .p2align 4
    .globl __threadid
    .type __threadid, @function
/* unsigned long *__threadid(void): the address of the id. */
__threadid:
    LOAD_TIB_SELECTOR
    movl    %fs:12, %eax
    movw    %dx, %fs
    ret
    .size __threadid, . - __threadid

    .p2align 4
    .globl _gettid
    .type _gettid, @function
/* unsigned _gettid(void): the id itself. */
_gettid:
    LOAD_TIB_SELECTOR
    movl    %fs:12, %eax
    movw    %dx, %fs
    movl    (%eax), %eax
    ret
    .size _gettid, . - _gettid

    .section .note.GNU-stack, "", @progbits
