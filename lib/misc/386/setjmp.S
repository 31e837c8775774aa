/* setjmp and longjmp.

   The buffer keeps the registers the C calling convention preserves, the
   stack pointer as it is inside setjmp (pointing at the return address),
   the return address, and the head of the thread's exception-handler
   chain (fs:[0]). longjmp first unwinds the handlers of the frames it
   abandons, down to that head, so that the system never calls a handler
   in a frame that no longer exists; a jump out of a signal handler on the
   alternate stack leaves that stack. */

#define JB_EBX      0
#define JB_ESI      4
#define JB_EDI      8
#define JB_ESP      12
#define JB_EBP      16
#define JB_EIP      20
#define JB_XCPT     24
#define JB_SAVED    28      /* sigsetjmp: non-zero when the mask was saved */
#define JB_MASK     32      /* sigsetjmp: the two words of the mask */
#define SIG_BLOCK   1

    .text
    .p2align 4
    .globl _std_setjmp
    .type _std_setjmp, @function
/* int setjmp(jmp_buf env) */
_std_setjmp:
    movl    4(%esp), %edx
.Lsave:
    movl    %ebx, JB_EBX(%edx)
    movl    %esi, JB_ESI(%edx)
    movl    %edi, JB_EDI(%edx)
    movl    %esp, JB_ESP(%edx)
    movl    %ebp, JB_EBP(%edx)
    movl    (%esp), %eax
    movl    %eax, JB_EIP(%edx)
    movl    %fs:0, %eax
    movl    %eax, JB_XCPT(%edx)
    xorl    %eax, %eax
    ret
    .size _std_setjmp, . - _std_setjmp

    .p2align 4
    .globl _std_sigsetjmp
    .type _std_sigsetjmp, @function
/* int sigsetjmp(sigjmp_buf env, int savemask): the save word and, when
   asked, the mask (sigprocmask with no new set), then setjmp's own saving
   of the caller's frame. */
_std_sigsetjmp:
    movl    4(%esp), %edx
    movl    8(%esp), %eax
    movl    %eax, JB_SAVED(%edx)
    testl   %eax, %eax
    jz      .Lsave
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    andl    $-16, %esp          /* the call on the 16-byte boundary C code expects */
    call    1f
1:  popl    %ebx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    leal    JB_MASK(%edx), %eax
    subl    $4, %esp
    pushl   %eax
    pushl   $0
    pushl   $SIG_BLOCK
    call    _std_sigprocmask@PLT
    movl    -4(%ebp), %ebx
    movl    %ebp, %esp
    popl    %ebp
    movl    4(%esp), %edx
    jmp     .Lsave
    .size _std_sigsetjmp, . - _std_sigsetjmp

    .p2align 4
    .globl _std_longjmp
    .type _std_longjmp, @function
/* void longjmp(jmp_buf env, int val) */
_std_longjmp:
    movl    4(%esp), %esi
    movl    8(%esp), %edi
    /* The stack below the buffer's is left for good: the calls run on
       the 16-byte boundary C code expects. */
    andl    $-16, %esp
    call    1f
1:  popl    %ebx
    addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    subl    $12, %esp
    pushl   JB_ESP(%esi)
    call    __libc_back_signalStackJump@PLT
    movl    JB_XCPT(%esi), %eax
    movl    %eax, (%esp)
    call    __unwind2@PLT
    movl    %edi, %eax
    testl   %eax, %eax
    jnz     2f
    incl    %eax
2:  movl    JB_EBX(%esi), %ebx
    movl    JB_EDI(%esi), %edi
    movl    JB_EBP(%esi), %ebp
    movl    JB_ESP(%esi), %esp
    movl    JB_EIP(%esi), %ecx
    movl    %ecx, (%esp)
    movl    JB_ESI(%esi), %esi
    ret
    .size _std_longjmp, . - _std_longjmp

    .section .note.GNU-stack, "", @progbits
