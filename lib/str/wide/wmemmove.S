/* wmemmove: copies n 16-bit units between areas that may overlap and
   returns the destination. When the source lies below the destination
   and the areas overlap, the copy runs backwards: the top unit alone when
   n is odd, then pairs of units as 32-bit words downwards. Otherwise it
   runs forwards like wmemcpy. With SSE2 the backward copy is
   memmoveDownSse2, over the same bytes. */
#include "str/asm.h"

ENTRY(_std_wmemmove)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %edx
    movl    %edi, %eax
    subl    %esi, %eax              /* dst - src in bytes, unsigned */
    jz      .Lforwards
    shrl    $1, %eax                /* below n units means overlap from below */
    cmpl    %edx, %eax
    jb      .Lbackwards
.Lforwards:
    movl    %edx, %ecx
    shrl    $1, %ecx
    rep movsl
    testb   $1, %dl
    jz      .Ldone
    movsw
.Ldone:
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret

.Lbackwards:
    popl    %edi
    popl    %esi
    shll    $1, 12(%esp)            /* the SSE2 form counts bytes */
    SSE2_FORM(memmoveDownSse2)
    shrl    $1, 12(%esp)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %edx
    std
    leal    -2(%esi,%edx,2), %esi   /* the top unit */
    leal    -2(%edi,%edx,2), %edi
    testb   $1, %dl
    jz      .Lpairs_down
    movsw
.Lpairs_down:
    subl    $2, %esi                /* the lower unit of the top pair */
    subl    $2, %edi
    movl    %edx, %ecx
    shrl    $1, %ecx
    rep movsl
    cld
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret
END(_std_wmemmove)

NO_EXEC_STACK
