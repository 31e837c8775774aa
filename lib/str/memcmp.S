/* memcmp: compares n bytes as unsigned values; the result is the
   difference of the first unequal pair, 0 when all are equal. */
#include "str/asm.h"

ENTRY(_std_memcmp)
COMPILER_BUILTIN(memcmp)
    SSE2_FORM(memcmpSse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
    movl    20(%esp), %edx
    movl    %edx, %ecx
    shrl    $2, %ecx
    jz      .Lbytes
    repe cmpsl
    jne     .Lword_differs
.Lbytes:
    andl    $3, %edx
    jz      .Lequal
    movl    %edx, %ecx
    repe cmpsb
    jne     .Lbyte_differs
.Lequal:
    xorl    %eax, %eax
    popl    %edi
    popl    %esi
    ret

.Lword_differs:
    /* Find the byte within the word; one of the four differs. */
    subl    $4, %esi
    subl    $4, %edi
    movl    $4, %ecx
    repe cmpsb
.Lbyte_differs:
    movzbl  -1(%esi), %eax
    movzbl  -1(%edi), %edx
    subl    %edx, %eax
    popl    %edi
    popl    %esi
    ret
END(_std_memcmp)
END(memcmp)

NO_EXEC_STACK
