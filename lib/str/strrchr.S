/* strrchr (rindex): the last c in s; for c = 0 the terminator. Measures s,
   then scans backwards from the terminator. */
#include "str/asm.h"

ENTRY(_std_strrchr)
ALIAS(rindex)
    SSE2_FORM(strrchrSse2)
    movl    %edi, %edx
    movl    4(%esp), %edi
    xorl    %eax, %eax
    movl    $-1, %ecx
    repne scasb
    notl    %ecx                    /* length + 1 */
    decl    %edi                    /* the terminator */
    movb    8(%esp), %al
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
END(_std_strrchr)
END(rindex)

NO_EXEC_STACK
