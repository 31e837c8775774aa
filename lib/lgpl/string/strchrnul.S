/* __strchrnul: the first c in s, or the terminator when c does not occur.
   One pass with the string loads. */
#include "str/asm.h"

ENTRY(__strchrnul)
    SSE2_FORM(strchrnulSse2)
    movl    %esi, %edx
    movl    4(%esp), %esi
    movb    8(%esp), %ah
.Lnext:
    lodsb
    cmpb    %ah, %al
    je      .Lfound
    testb   %al, %al
    jnz     .Lnext
.Lfound:
    leal    -1(%esi), %eax
    movl    %edx, %esi
    ret
END(__strchrnul)

NO_EXEC_STACK
