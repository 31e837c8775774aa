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
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    andl    $-16, %esp          /* the call on the 16-byte boundary C code expects */
    call    1f
1:  popl    %ebx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    leal    2f@GOTOFF(%ebx), %ecx
    subl    $4, %esp
    pushl   $0                  /* no report record */
    pushl   %ecx                /* the target: right behind the call */
    pushl   8(%ebp)             /* the record */
    call    DosUnwindException@PLT
2:  movl    -4(%ebp), %ebx      /* the system keeps EBP and EBX */
    movl    %ebp, %esp
    popl    %ebp
    ret
    .size __unwind2, . - __unwind2

    .section .note.GNU-stack, "", @progbits
