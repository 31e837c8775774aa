/* memset: stores the byte c into n bytes and returns the area. With SSE2,
   fills below SSE2_FILL_BELOW bytes are memsetSse2. */
#include "str/asm.h"

ENTRY(_std_memset)
COMPILER_BUILTIN(memset)
    cmpl    $SSE2_FILL_BELOW, 12(%esp)
    jae     .Lstring_stores
    SSE2_FORM(memsetSse2)
.Lstring_stores:
    pushl   %edi
    movl    8(%esp), %edi
    movzbl  12(%esp), %eax
    imull   $0x01010101, %eax, %eax
    movl    16(%esp), %ecx
    FILL_UP
    movl    8(%esp), %eax
    popl    %edi
    ret
END(_std_memset)
END(memset)

NO_EXEC_STACK
