/* memcpy: copies n bytes forwards and returns the destination. With SSE2,
   copies below SSE2_COPY_BELOW bytes are memcpySse2. */
#include "str/asm.h"

ENTRY(_std_memcpy)
COMPILER_BUILTIN(memcpy)
    cmpl    $SSE2_COPY_BELOW, 12(%esp)
    jae     .Lstring_moves
    SSE2_FORM(memcpySse2)
.Lstring_moves:
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    movl    %edi, %eax
    COPY_UP
    popl    %edi
    popl    %esi
    ret
END(_std_memcpy)
END(memcpy)

NO_EXEC_STACK
