/* wmemset: stores the unit c into n 16-bit units, pairs of units as
   32-bit words and then a last single unit; returns the area. */
#include "str/asm.h"

ENTRY(_std_wmemset)
    pushl   %edi
    movl    8(%esp), %edi
    movzwl  12(%esp), %eax
    movl    %eax, %ecx
    shll    $16, %ecx
    orl     %ecx, %eax              /* the unit in both halves */
    movl    16(%esp), %edx
    movl    %edx, %ecx
    shrl    $1, %ecx
    rep stosl
    testb   $1, %dl
    jz      .Ldone
    stosw
.Ldone:
    movl    8(%esp), %eax
    popl    %edi
    ret
END(_std_wmemset)

NO_EXEC_STACK
