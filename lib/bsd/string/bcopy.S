/* bcopy (src, dst, n): memmove with the source first. The arguments are
   exchanged in place and memmove does the copy (through its
   library-internal name, a direct jump). */
#include "str/asm.h"

ENTRY(bcopy)
    movl    4(%esp), %eax
    movl    8(%esp), %edx
    movl    %edx, 4(%esp)
    movl    %eax, 8(%esp)
    jmp     memmove
END(bcopy)

NO_EXEC_STACK
