/* __mempcpy: copies n bytes forwards and returns the address after the
   last byte written. */
#include "str/asm.h"

ENTRY(__mempcpy)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    COPY_UP
    movl    %edi, %eax
    popl    %edi
    popl    %esi
    ret
END(__mempcpy)

NO_EXEC_STACK
