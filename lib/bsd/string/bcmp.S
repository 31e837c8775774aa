/* bcmp: 0 when the n bytes of the two areas are equal, otherwise 1. */
#include "str/asm.h"

ENTRY(bcmp)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
    movl    20(%esp), %edx
    xorl    %eax, %eax
    movl    %edx, %ecx
    shrl    $2, %ecx
    jz      .Lbytes
    repe cmpsl
    jne     .Ldiffer
.Lbytes:
    andl    $3, %edx
    jz      .Ldone
    movl    %edx, %ecx
    repe cmpsb
    je      .Ldone
.Ldiffer:
    movl    $1, %eax
.Ldone:
    popl    %edi
    popl    %esi
    ret
END(bcmp)

NO_EXEC_STACK
