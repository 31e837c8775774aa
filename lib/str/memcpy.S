/* memcpy: copies n bytes forwards and returns the destination. */
#include "str/asm.h"

ENTRY(_std_memcpy)
COMPILER_BUILTIN(memcpy)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    movl    %edi, %eax
    COPY_UP
    popl    %edi
    popl    %esi
    ret
END(_std_memcpy)
END(memcpy)

NO_EXEC_STACK
