/* memchr: the first byte equal to c among n bytes, or null. */
#include "str/asm.h"

ENTRY(_std_memchr)
    SSE2_FORM(memchrSse2)
    movl    %edi, %edx
    movl    4(%esp), %edi
    movzbl  8(%esp), %eax
    movl    12(%esp), %ecx
    testl   %ecx, %ecx
    jz      .Lnone
    repne scasb
    jne     .Lnone
    leal    -1(%edi), %eax
    movl    %edx, %edi
    ret
.Lnone:
    xorl    %eax, %eax
    movl    %edx, %edi
    ret
END(_std_memchr)

NO_EXEC_STACK
