/* stpcpy: strcpy returning the address of the terminator it wrote. */
#include "str/asm.h"

ENTRY(_std_stpcpy)
    SSE2_FORM(stpcpySse2)
    pushl   %esi
    pushl   %edi
    movl    16(%esp), %edi
    xorl    %eax, %eax
    movl    $-1, %ecx
    repne scasb
    notl    %ecx                    /* length + 1 */
    movl    16(%esp), %esi
    movl    12(%esp), %edi
    COPY_UP
    leal    -1(%edi), %eax
    popl    %edi
    popl    %esi
    ret
END(_std_stpcpy)

NO_EXEC_STACK
