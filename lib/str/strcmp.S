/* strcmp: compares two strings byte by byte as unsigned values, loading
   from the first and scanning the second in one pass; the result is the
   difference of the first unequal pair, 0 for equal strings. */
#include "str/asm.h"

ENTRY(_std_strcmp)
    SSE2_FORM(strcmpSse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
.Lnext:
    lodsb
    scasb
    jne     .Ldiffer
    testb   %al, %al
    jnz     .Lnext
    xorl    %eax, %eax
    popl    %edi
    popl    %esi
    ret
.Ldiffer:
    movzbl  -1(%esi), %eax
    movzbl  -1(%edi), %edx
    subl    %edx, %eax
    popl    %edi
    popl    %esi
    ret
END(_std_strcmp)

NO_EXEC_STACK
