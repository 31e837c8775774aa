/* wmemchr: the address of the first 16-bit unit equal to c among n
   units, or null. */
#include "str/asm.h"

ENTRY(_std_wmemchr)
    SSE2_FORM(wmemchrSse2)
    movl    %edi, %edx
    movl    4(%esp), %edi
    movzwl  8(%esp), %eax
    movl    12(%esp), %ecx
    testl   %ecx, %ecx
    jz      .Lnone
    repne scasw
    jne     .Lnone
    leal    -2(%edi), %eax
    movl    %edx, %edi
    ret
.Lnone:
    xorl    %eax, %eax
    movl    %edx, %edi
    ret
END(_std_wmemchr)

NO_EXEC_STACK
