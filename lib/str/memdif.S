/* _memdif: the index of the first byte in which two n-byte areas differ,
   or -1 when they are equal (also for n = 0). */
#include "str/asm.h"

ENTRY(_memdif)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
    movl    20(%esp), %edx
    movl    %edx, %ecx
    shrl    $2, %ecx
    jz      .Lbytes
    repe cmpsl
    jne     .Lword_differs
.Lbytes:
    andl    $3, %edx
    jz      .Lequal
    movl    %edx, %ecx
    repe cmpsb
    jne     .Lbyte_differs
.Lequal:
    movl    $-1, %eax
    popl    %edi
    popl    %esi
    ret

.Lword_differs:
    subl    $4, %esi
    subl    $4, %edi
    movl    $4, %ecx
    repe cmpsb
.Lbyte_differs:
    leal    -1(%esi), %eax
    subl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret
END(_memdif)

NO_EXEC_STACK
