/* strncmp: like strcmp over at most n characters. */
#include "str/asm.h"

ENTRY(_std_strncmp)
    SSE2_FORM(strncmpSse2)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %esi
    movl    16(%esp), %edi
    movl    20(%esp), %ecx
    testl   %ecx, %ecx
    jz      .Lequal
.Lnext:
    lodsb
    scasb
    jne     .Ldiffer
    testb   %al, %al
    jz      .Lequal
    decl    %ecx
    jnz     .Lnext
.Lequal:
    xorl    %eax, %eax
    popl    %edi
    popl    %esi
    ret
.Ldiffer:
    movzbl  -1(%esi), %eax
    movzbl  -1(%edi), %edx
    subl    %edx, %eax
    popl    %edi
    popl    %esi
    ret
END(_std_strncmp)

NO_EXEC_STACK
