/* The hand-over between a program's start-up object and the library.

   __init_app (flags word on the stack): takes its own return address off
   the stack and keeps it, so that the flags word becomes the argument of
   __init, and calls __init, which never returns.

   _sys_init_ret (hand-over block): the end of __init. The stack pointer
   moves to the block and the start-up object resumes at the kept address
   with argc, argv and environ as the top three stack words. No register
   but the stack pointer carries anything over. */

    .text
    .p2align 4
    .globl __init_app
    .type __init_app, @function
__init_app:
    popl    %eax                        /* where the start-up object resumes */
    call    1f
1:  popl    %ebx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    movl    %eax, gpfnResume@GOTOFF(%ebx)
    call    __init@PLT                  /* the flags word is its argument */
    ud2
    .size __init_app, . - __init_app

    .p2align 4
    .globl _sys_init_ret
    .hidden _sys_init_ret
    .type _sys_init_ret, @function
_sys_init_ret:
    movl    4(%esp), %eax               /* the hand-over block */
    call    1f
1:  popl    %ecx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ecx
    movl    gpfnResume@GOTOFF(%ecx), %ecx
    movl    %eax, %esp
    xorl    %ebp, %ebp
    jmp     *%ecx
    .size _sys_init_ret, . - _sys_init_ret

    .local gpfnResume
    .comm gpfnResume, 4, 4

    .section .note.GNU-stack, "", @progbits
