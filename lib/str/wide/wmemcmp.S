/* wmemcmp: compares n 16-bit units as unsigned values, pairs of units as
   32-bit words and then a last single unit; the result is the difference
   of the first unequal pair of units, 0 when all n are equal. */
#include "str/asm.h"

ENTRY(_std_wmemcmp)
    SSE2_FORM(wmemcmpSse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
    movl    20(%esp), %edx
    movl    %edx, %ecx
    shrl    $1, %ecx
    jz      .Llast
    repe cmpsl
    jne     .Lpair_differs
.Llast:
    testb   $1, %dl
    jz      .Lequal
    cmpsw
    jne     .Lunit_differs
.Lequal:
    xorl    %eax, %eax
    popl    %edi
    popl    %esi
    ret

.Lpair_differs:
    /* ESI and EDI are past the pair: the lower unit decides unless it is
       equal, then the upper one. */
    movzwl  -4(%esi), %eax
    movzwl  -4(%edi), %ecx
    cmpl    %ecx, %eax
    jne     .Ldifference
.Lunit_differs:
    movzwl  -2(%esi), %eax
    movzwl  -2(%edi), %ecx
.Ldifference:
    subl    %ecx, %eax
    popl    %edi
    popl    %esi
    ret
END(_std_wmemcmp)

NO_EXEC_STACK
