/* _libc_thunk1 (argument block, 16-bit entry point as a 16:16 far
   address): the 32-to-16-bit call gate. The arguments are copied onto a
   stack that does not cross a 64 KB boundary, as a 16-bit stack segment
   must not wrap, and the 16-bit entry is called far through the system
   (os2CallFar16, the far end of the gate on this machine, which runs the
   entry on the arguments as they lie on this stack). Returns DX:AX, AX in
   the low half. */
        .text
        .globl  _libc_thunk1
        .type   _libc_thunk1, @function
_libc_thunk1:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi

        /* Fewer than 4 KB left above the 64 KB boundary below: start the
           frame at that boundary, touching the page beneath it. */
        movl    %esp, %eax
        andl    $0xFFFF, %eax
        cmpl    $0x1000, %eax
        jae     1f
        andl    $0xFFFF0000, %esp
        movl    $0, -4(%esp)
1:
        /* The arguments (without the count word), then the count word
           in front of them: the block as it lies on the 16-bit stack. */
        movl    8(%ebp), %esi
        movl    (%esi), %ecx
        andl    $0xFFFF, %ecx
        subl    %ecx, %esp
        andl    $0xFFFFFFFC, %esp
        movl    %esp, %edi
        addl    $4, %esi
        cld
        rep movsb
        movl    8(%ebp), %esi
        movl    (%esi), %ecx
        andl    $0xFFFF, %ecx
        pushl   %ecx
        movl    %esp, %eax

        /* The far end is code of the host's calling convention, which
           counts on a stack aligned to 16 bytes at each call (its spills
           of SSE values are aligned stores): align below the block. */
        andl    $-16, %esp
        subl    $8, %esp
        call    2f
2:      popl    %ebx
        addl    $_GLOBAL_OFFSET_TABLE_+(.-2b), %ebx
        pushl   12(%ebp)
        pushl   %eax
        call    os2CallFar16@PLT

        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   _libc_thunk1, .-_libc_thunk1

        .section .note.GNU-stack,"",@progbits
