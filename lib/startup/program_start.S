/* The entry point of every program of the runtime, the process's first
   code after the loader:
     1. the FPU control word 0x037F (every exception masked, 64-bit
        precision, rounding to nearest), and the loader's finaliser (EDX)
        handed to the system, which runs it, and with it the termination
        of every module, at each normal end of the process;
     2. the program's registration with the fork engine (in a fork child
        the engine takes over here);
     3. __init_app with the flags word 1 (the program's default heap may
        lie in high memory); the library resumes us with the stack
        pointer at argc, argv and environ;
     4. the direction flag cleared, _CRT_init, then the program's own
        constructors (its destructors become its first exit handler);
     5. main with those three words;
     6. exit with main's result. */

#define PROGRAM_MODULE_RECORD (__program_data_head + 8)

    .text
    .p2align 4
    .globl _start
    .type _start, @function
_start:
    xorl    %ebp, %ebp
    andl    $-16, %esp
    fldcw   gusFpuControl

    subl    $12, %esp
    pushl   %edx                        /* the loader's finaliser */
    call    os2SetModuleTermination
    addl    $16, %esp

    subl    $8, %esp
    pushl   $1                          /* fExecutable */
    pushl   $PROGRAM_MODULE_RECORD
    call    __libc_ForkRegisterModule
    addl    $16, %esp

    subl    $12, %esp
    pushl   $1
    call    __init_app                  /* returns here through _sys_init_ret */

    cld
    call    _CRT_init
    call    __program_constructors
    call    main                        /* argc, argv, environ are on top */
    movl    %eax, (%esp)                /* main's arguments are spent: its result is exit's */
    call    _std_exit
1:  jmp     1b
    .size _start, . - _start

    .section .rodata
    .p2align 1
gusFpuControl:
    .short  0x037F

    .section .note.GNU-stack, "", @progbits
