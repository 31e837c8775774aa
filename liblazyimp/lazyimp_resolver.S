/* __lazyimp_resolver: entered by a jump from a module's resolution stub,
   with four words on the stack above the caller's return address:

        12(%esp)  symbol (a name, or an ordinal as a small value)
         8(%esp)  address of the function cell
         4(%esp)  module name
         0(%esp)  address of the module-handle cell

   It binds the function (lazyimpResolve, which stores it in the cell or
   ends the process), drops the four words and continues into the function
   with the caller's return address and arguments in place. EAX, ECX and
   EDX, which may carry register arguments, survive; the resolution runs
   on a stack aligned to 16 bytes whatever the caller kept. */
        .text
        .globl  __lazyimp_resolver
        .type   __lazyimp_resolver, @function
__lazyimp_resolver:
        pushl   %eax
        pushl   %ecx
        pushl   %edx
        pushl   %ebp
        movl    %esp, %ebp
        andl    $-16, %esp              /* the stub's caller may keep 4-byte alignment only */
        subl    $16, %esp
        movl    28(%ebp), %eax          /* symbol */
        movl    %eax, 12(%esp)
        movl    24(%ebp), %eax          /* function cell */
        movl    %eax, 8(%esp)
        movl    20(%ebp), %eax          /* module name */
        movl    %eax, 4(%esp)
        movl    16(%ebp), %eax          /* module-handle cell */
        movl    %eax, (%esp)
        call    lazyimpResolve
        movl    %ebp, %esp
        popl    %ebp
        popl    %edx
        popl    %ecx
        movl    %eax, 16(%esp)          /* the symbol's slot becomes the jump target */
        popl    %eax
        addl    $12, %esp
        ret
        .size   __lazyimp_resolver, .-__lazyimp_resolver

        .section .note.GNU-stack,"",@progbits
