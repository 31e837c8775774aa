/* strcpy: measures the source and copies it with its terminator. */
#include "str/asm.h"

ENTRY(_std_strcpy)
    SSE2_FORM(strcpySse2)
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
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret
END(_std_strcpy)

NO_EXEC_STACK
