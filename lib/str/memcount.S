/* _memcount: how many of n bytes equal c. */
#include "str/asm.h"

ENTRY(_memcount)
    pushl   %edi
    movl    8(%esp), %edi
    movzbl  12(%esp), %eax
    movl    16(%esp), %ecx
    xorl    %edx, %edx
    testl   %ecx, %ecx
    jz      .Ldone
.Lnext:
    repne scasb
    jne     .Ldone
    incl    %edx
    testl   %ecx, %ecx
    jnz     .Lnext
.Ldone:
    movl    %edx, %eax
    popl    %edi
    ret
END(_memcount)

NO_EXEC_STACK
