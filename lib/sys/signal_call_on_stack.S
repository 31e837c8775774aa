// corvx0SignalCallOnStack(pfn, iSignalNo, pSigInfo, pvTop): calls
// pfn(iSignalNo, pSigInfo, 0) with the stack pointer just below pvTop,
// and returns on the caller's stack.
    .text
    .globl corvx0SignalCallOnStack
    .hidden corvx0SignalCallOnStack
    .type corvx0SignalCallOnStack, @function
corvx0SignalCallOnStack:
    pushl %ebp
    movl %esp, %ebp
    movl 20(%ebp), %eax
    andl $-16, %eax
    subl $16, %eax
    movl %eax, %esp
    movl 12(%ebp), %ecx
    movl %ecx, 0(%esp)
    movl 16(%ebp), %ecx
    movl %ecx, 4(%esp)
    movl $0, 8(%esp)
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
    .size corvx0SignalCallOnStack, .-corvx0SignalCallOnStack
    .section .note.GNU-stack,"",@progbits
