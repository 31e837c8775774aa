/* wcslen: the number of 16-bit units before the terminating 0. */
#include "str/asm.h"

ENTRY(_std_wcslen)
    SSE2_FORM(wcslenSse2)
    movl    %edi, %edx
    movl    4(%esp), %edi
    xorl    %eax, %eax
    movl    $-1, %ecx
    repne scasw
    movl    $-2, %eax               /* ECX = -(length + 2) */
    subl    %ecx, %eax
    movl    %edx, %edi
    ret
END(_std_wcslen)

NO_EXEC_STACK
