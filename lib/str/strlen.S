/* strlen: the number of characters before the terminating NUL. */
#include "str/asm.h"

ENTRY(_std_strlen)
    SSE2_FORM(strlenSse2)
    movl    %edi, %edx
    movl    4(%esp), %edi
    xorl    %eax, %eax
    movl    $-1, %ecx
    repne scasb
    movl    $-2, %eax               /* ECX = -(length + 2) */
    subl    %ecx, %eax
    movl    %edx, %edi
    ret
END(_std_strlen)

NO_EXEC_STACK
