/* _memrchr: the last byte equal to c among n bytes, or null. */
#include "str/asm.h"

ENTRY(_memrchr)
    movl    %edi, %edx
    movl    12(%esp), %ecx
    testl   %ecx, %ecx
    jz      .Lnone
    movl    4(%esp), %edi
    leal    -1(%edi,%ecx), %edi
    movzbl  8(%esp), %eax
    std
    repne scasb
    cld
    jne     .Lnone
    leal    1(%edi), %eax
    movl    %edx, %edi
    ret
.Lnone:
    xorl    %eax, %eax
    movl    %edx, %edi
    ret
END(_memrchr)

NO_EXEC_STACK
