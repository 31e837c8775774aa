/* strchr (index): the first c in s; for c = 0 the terminator itself. One
   pass with the string loads, so the search ends at the first c. */
#include "str/asm.h"

ENTRY(_std_strchr)
ALIAS(index)
    SSE2_FORM(strchrSse2)
    movl    %esi, %edx
    movl    4(%esp), %esi
    movb    8(%esp), %ah
.Lnext:
    lodsb
    cmpb    %ah, %al
    je      .Lfound
    testb   %al, %al
    jnz     .Lnext
    xorl    %eax, %eax
    movl    %edx, %esi
    ret
.Lfound:
    leal    -1(%esi), %eax
    movl    %edx, %esi
    ret
END(_std_strchr)
END(index)

NO_EXEC_STACK
