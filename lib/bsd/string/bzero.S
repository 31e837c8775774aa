/* bzero: clears n bytes. */
#include "str/asm.h"

ENTRY(bzero)
    pushl   %edi
    movl    8(%esp), %edi
    movl    12(%esp), %ecx
    xorl    %eax, %eax
    FILL_UP
    popl    %edi
    ret
END(bzero)

NO_EXEC_STACK
