/* wmemcpy: copies n 16-bit units forwards, pairs of units as 32-bit
   words and then a last single unit; returns the destination. */
#include "str/asm.h"

ENTRY(_std_wmemcpy)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %edx
    movl    %edx, %ecx
    shrl    $1, %ecx
    rep movsl
    testb   $1, %dl
    jz      .Ldone
    movsw
.Ldone:
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret
END(_std_wmemcpy)

NO_EXEC_STACK
