/* void __unwind2(PEXCEPTIONREGISTRATIONRECORD pRegRec)

   Unwinds the calling thread's exception-handler chain down to, and not
   including, the record: the system calls every handler above it with an
   unwind notice and removes it, then resumes right behind the call, so
   __unwind2 returns to its caller as from any call. */

    .text
    .p2align 4
    .globl __unwind2
    .type __unwind2, @function
__unwind2:
    pushl   %ebx
    call    1f
1:  popl    %ebx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    leal    2f@GOTOFF(%ebx), %ecx
    pushl   $0                  /* no report record */
    pushl   %ecx                /* the target: right behind the call */
    pushl   16(%esp)            /* the record */
    call    DosUnwindException@PLT
2:  addl    $12, %esp
    popl    %ebx
    ret
    .size __unwind2, . - __unwind2

    .section .note.GNU-stack, "", @progbits
