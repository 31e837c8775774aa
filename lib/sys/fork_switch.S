/* The two places where fork leaves ordinary calling:
   forkSaveAndRun (pfnWork, pvUser): saves the flags and the callee-saved
   registers on the stack and calls pfnWork (pvStackRet, pvForkRet,
   pvUser), where pvStackRet is the stack pointer after the saves and
   pvForkRet the address at which a fork child resumes with that stack
   pointer; returns pfnWork's result in the parent and 0 in the child.
   forkChildSwitch (pvNewStack, pfnRest, pvArg): runs pfnRest (pvArg) on
   the stack below pvNewStack; pfnRest returns the address of two words,
   the stack pointer and the address to resume at, and the child goes
   there. */
    .text
    .p2align 4
    .globl forkSaveAndRun
    .hidden forkSaveAndRun
    .type forkSaveAndRun, @function
forkSaveAndRun:
    movl    4(%esp), %ecx
    movl    8(%esp), %edx
    pushfl
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movl    %esp, %eax
    call    1f
1:  popl    %ebx
    addl    $(.Lresume - 1b), %ebx
    /* Five words are saved; twelve more bytes and the three arguments keep
       pfnWork's frame on the 16-byte boundary its caller's was on. */
    subl    $12, %esp
    pushl   %edx
    pushl   %ebx
    pushl   %eax
    call    *%ecx
    addl    $24, %esp
    jmp     .Ldone
.Lresume:
    xorl    %eax, %eax
.Ldone:
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    popfl
    ret
    .size forkSaveAndRun, . - forkSaveAndRun

    .p2align 4
    .globl forkChildSwitch
    .hidden forkChildSwitch
    .type forkChildSwitch, @function
forkChildSwitch:
    movl    4(%esp), %eax
    movl    8(%esp), %ecx
    movl    12(%esp), %edx
    movl    %eax, %esp
    subl    $12, %esp
    pushl   %edx
    call    *%ecx
    movl    4(%eax), %ecx
    movl    (%eax), %esp
    jmp     *%ecx
    .size forkChildSwitch, . - forkChildSwitch

    .section .note.GNU-stack, "", @progbits
