/* __rawmemchr: the first byte equal to c, searching without a length
   limit; the caller knows that c occurs. */
#include "str/asm.h"

ENTRY(__rawmemchr)
    movl    %edi, %edx
    movl    4(%esp), %edi
    movzbl  8(%esp), %eax
    movl    $-1, %ecx
    repne scasb
    leal    -1(%edi), %eax
    movl    %edx, %edi
    ret
END(__rawmemchr)

NO_EXEC_STACK
