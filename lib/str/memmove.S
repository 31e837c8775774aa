/* memmove: copies n bytes between areas that may overlap and returns the
   destination. When the source lies below the destination and the areas
   overlap, the copy runs backwards (the top bytes one by one, then 32-bit
   words downwards); otherwise it runs forwards like memcpy, which gives
   the same bytes and keeps the fast forward string moves. With SSE2 the
   backward copy is memmoveDownSse2, and a forward copy below
   SSE2_COPY_BELOW bytes memcpySse2 (which loads every block before it
   stores over it). */
#include "str/asm.h"

ENTRY(_std_memmove)
COMPILER_BUILTIN(memmove)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    movl    %edi, %eax
    subl    %esi, %eax              /* dst - src, unsigned: below n means overlap from below */
    jz      .Lforwards
    cmpl    %ecx, %eax
    jb      .Lbackwards
.Lforwards:
    cmpl    $SSE2_COPY_BELOW, %ecx
    jae     .Lforward_moves
    popl    %edi
    popl    %esi
    SSE2_FORM(memcpySse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
.Lforward_moves:
    COPY_UP
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret

.Lbackwards:
    popl    %edi
    popl    %esi
    SSE2_FORM(memmoveDownSse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    std
    leal    -1(%esi,%ecx), %esi
    leal    -1(%edi,%ecx), %edi
    movl    %ecx, %edx
    andl    $3, %ecx
    rep movsb
    subl    $3, %esi
    subl    $3, %edi
    movl    %edx, %ecx
    shrl    $2, %ecx
    rep movsl
    cld
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret
END(_std_memmove)
END(memmove)

NO_EXEC_STACK
