/* __strnlen: the length of s, but at most n. */
#include "str/asm.h"

ENTRY(__strnlen)
    SSE2_FORM(strnlenSse2)
    movl    %edi, %edx
    movl    8(%esp), %ecx
    xorl    %eax, %eax
    testl   %ecx, %ecx
    jz      .Ldone
    movl    4(%esp), %edi
    repne scasb
    jne     .Lno_terminator
    leal    -1(%edi), %eax
    subl    4(%esp), %eax
.Ldone:
    movl    %edx, %edi
    ret
.Lno_terminator:
    movl    8(%esp), %eax
    movl    %edx, %edi
    ret
END(__strnlen)

NO_EXEC_STACK
