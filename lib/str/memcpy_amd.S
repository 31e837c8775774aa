/* _memcpy_amd: memcpy tuned for large copies on processors with MMX and
   the streaming extensions.

   - Below 64 bytes: a plain copy with the string moves.
   - Otherwise the destination is first aligned to 8 bytes (except for
     sizes above 32 KiB and below 64 KiB), and 64-byte blocks go through
     the eight MMX registers, prefetching well ahead of the source.
   - From 64 KiB on, the copy runs in 8 KiB blocks: each block of the
     source is first read in (one load per cache line, from the top down),
     then written with non-temporal stores that bypass the cache. What is
     left below 8 KiB goes through the 64-byte loop.
   The MMX paths end by clearing the MMX state (emms) and with a store
   fence, so the non-temporal stores are visible before the return.
   Returns the destination. */
#include "str/asm.h"

#define BLOCK       8192
#define STREAM_FROM 65536

.macro LOAD_64
    movq    (%esi), %mm0
    movq    8(%esi), %mm1
    movq    16(%esi), %mm2
    movq    24(%esi), %mm3
    movq    32(%esi), %mm4
    movq    40(%esi), %mm5
    movq    48(%esi), %mm6
    movq    56(%esi), %mm7
.endm

.macro STORE_64 insn
    \insn   %mm0, (%edi)
    \insn   %mm1, 8(%edi)
    \insn   %mm2, 16(%edi)
    \insn   %mm3, 24(%edi)
    \insn   %mm4, 32(%edi)
    \insn   %mm5, 40(%edi)
    \insn   %mm6, 48(%edi)
    \insn   %mm7, 56(%edi)
.endm

ENTRY(_memcpy_amd)
    pushl   %esi
    pushl   %edi
    movl    12(%esp), %edi
    movl    16(%esp), %esi
    movl    20(%esp), %ecx
    cmpl    $64, %ecx
    jae     .Lmmx
    COPY_UP
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret

.Lmmx:
    cmpl    $32768, %ecx
    jbe     .Lalign
    cmpl    $STREAM_FROM, %ecx
    jb      .Laligned
.Lalign:
    movl    %edi, %edx
    negl    %edx
    andl    $7, %edx
    subl    %edx, %ecx
    xchgl   %edx, %ecx
    rep movsb
    movl    %edx, %ecx
.Laligned:
    cmpl    $STREAM_FROM, %ecx
    jae     .Lstream

.Lblocks:                           /* ECX bytes left */
    movl    %ecx, %edx
    andl    $63, %edx
    shrl    $6, %ecx
    jz      .Ltail
.Lblock:
    prefetchnta 320(%esi)
    LOAD_64
    STORE_64 movq
    addl    $64, %esi
    addl    $64, %edi
    decl    %ecx
    jnz     .Lblock
.Ltail:
    movl    %edx, %ecx
    COPY_UP
    emms
    sfence
    movl    12(%esp), %eax
    popl    %edi
    popl    %esi
    ret

.Lstream:
    pushl   %ebx
    movl    %ecx, %ebx
    shrl    $13, %ebx               /* whole 8 KiB blocks */
    andl    $BLOCK - 1, %ecx
    pushl   %ecx                    /* what is left after them */
.Lstream_block:
    movl    $BLOCK, %eax
.Lread_in:
    movl    -64(%esi,%eax), %edx
    movl    -128(%esi,%eax), %edx
    subl    $128, %eax
    jnz     .Lread_in
    movl    $BLOCK / 64, %ecx
.Lstream_64:
    LOAD_64
    STORE_64 movntq
    addl    $64, %esi
    addl    $64, %edi
    decl    %ecx
    jnz     .Lstream_64
    decl    %ebx
    jnz     .Lstream_block
    popl    %ecx
    popl    %ebx
    jmp     .Lblocks
END(_memcpy_amd)

NO_EXEC_STACK
