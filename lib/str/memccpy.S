/* memccpy: copies bytes up to and including the first c among n bytes and
   returns the address after that c in the destination; when c does not
   occur it copies all n bytes and returns null. */
#include "str/asm.h"

ENTRY(_std_memccpy)
    pushl   %esi
    pushl   %edi
    movl    16(%esp), %edi
    movzbl  20(%esp), %eax
    movl    24(%esp), %ecx
    testl   %ecx, %ecx
    jz      .Lnot_found
    repne scasb
    jne     .Lcopy_all
    movl    %edi, %ecx
    subl    16(%esp), %ecx          /* bytes up to and including c */
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    COPY_UP
    movl    %edi, %eax
    popl    %edi
    popl    %esi
    ret
.Lcopy_all:
    movl    24(%esp), %ecx
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    COPY_UP
.Lnot_found:
    xorl    %eax, %eax
    popl    %edi
    popl    %esi
    ret
END(_std_memccpy)

NO_EXEC_STACK
