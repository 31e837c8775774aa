/* Exceptions: the per-thread chain of handlers at fs:[0], raising,
   unwinding, and the signal exceptions between processes. */
#ifndef OS2_EXCEPTION_H
#define OS2_EXCEPTION_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* Handler results */
#define XCPT_CONTINUE_SEARCH        0x00000000UL
#define XCPT_CONTINUE_EXECUTION     0xFFFFFFFFUL
#define XCPT_CONTINUE_STOP          0x00716668UL

/* fHandlerFlags */
#define EH_NONCONTINUABLE           0x01
#define EH_UNWINDING                0x02
#define EH_EXIT_UNWIND              0x04
#define EH_STACK_INVALID            0x08
#define EH_NESTED_CALL              0x10

/* The end of the registration chain */
#define END_OF_CHAIN                ((struct _EXCEPTIONREGISTRATIONRECORD *)-1)

/* Exception numbers */
#define XCPT_GUARD_PAGE_VIOLATION       0x80000001UL
#define XCPT_UNABLE_TO_GROW_STACK       0x80010001UL
#define XCPT_ACCESS_VIOLATION           0xC0000005UL
#define XCPT_IN_PAGE_ERROR              0xC0000006UL
#define XCPT_ILLEGAL_INSTRUCTION        0xC000001CUL
#define XCPT_INVALID_LOCK_SEQUENCE      0xC000001DUL
#define XCPT_NONCONTINUABLE_EXCEPTION   0xC0000024UL
#define XCPT_INVALID_DISPOSITION        0xC0000025UL
#define XCPT_UNWIND                     0xC0000026UL
#define XCPT_BAD_STACK                  0xC0000027UL
#define XCPT_INVALID_UNWIND_TARGET      0xC0000028UL
#define XCPT_ARRAY_BOUNDS_EXCEEDED      0xC0000093UL
#define XCPT_FLOAT_DENORMAL_OPERAND     0xC0000094UL
#define XCPT_FLOAT_DIVIDE_BY_ZERO       0xC0000095UL
#define XCPT_FLOAT_INEXACT_RESULT       0xC0000096UL
#define XCPT_FLOAT_INVALID_OPERATION    0xC0000097UL
#define XCPT_FLOAT_OVERFLOW             0xC0000098UL
#define XCPT_FLOAT_STACK_CHECK          0xC0000099UL
#define XCPT_FLOAT_UNDERFLOW            0xC000009AUL
#define XCPT_INTEGER_DIVIDE_BY_ZERO     0xC000009BUL
#define XCPT_INTEGER_OVERFLOW           0xC000009CUL
#define XCPT_PRIVILEGED_INSTRUCTION     0xC000009DUL
#define XCPT_DATATYPE_MISALIGNMENT      0xC000009EUL
#define XCPT_BREAKPOINT                 0xC000009FUL
#define XCPT_SINGLE_STEP                0xC00000A0UL
#define XCPT_PROCESS_TERMINATE          0xC0010001UL
#define XCPT_ASYNC_PROCESS_TERMINATE    0xC0010002UL
#define XCPT_SIGNAL                     0xC0010003UL

/* ExceptionInfo[0] of an access violation or guard-page exception */
#define XCPT_UNKNOWN_ACCESS             0x00000000UL
#define XCPT_READ_ACCESS                0x00000001UL
#define XCPT_WRITE_ACCESS               0x00000002UL
#define XCPT_EXECUTE_ACCESS             0x00000004UL
#define XCPT_SPACE_ACCESS               0x00000008UL
#define XCPT_LIMIT_ACCESS               0x00000010UL
#define XCPT_DATA_UNKNOWN               0xFFFFFFFFUL

/* ExceptionInfo[0] of XCPT_SIGNAL, and the DosSendSignalException and
   DosAcknowledgeSignalException numbers */
#define XCPT_SIGNAL_INTR                1
#define XCPT_SIGNAL_KILLPROC            3
#define XCPT_SIGNAL_BREAK               4

/* DosSetSignalExceptionFocus */
#define SIG_UNSETFOCUS                  0
#define SIG_SETFOCUS                    1

#define EXCEPTION_MAXIMUM_PARAMETERS    4

typedef struct _EXCEPTIONREPORTRECORD {
    ULONG  ExceptionNum;
    ULONG  fHandlerFlags;
    struct _EXCEPTIONREPORTRECORD *NestedExceptionReportRecord;
    PVOID  ExceptionAddress;
    ULONG  cParameters;
    ULONG  ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTIONREPORTRECORD, *PEXCEPTIONREPORTRECORD;

/* One x87 register as the context record keeps it. */
#pragma pack(push, 1)
typedef struct _FPREG {
    ULONG  losig;
    ULONG  hisig;
    USHORT signexp;
} FPREG, *PFPREG;
#pragma pack(pop)

/* ContextFlags: the parts of the record that are filled in. */
#define CONTEXT_CONTROL             0x00000001UL   /* ebp, eip, cs, eflags, esp, ss */
#define CONTEXT_INTEGER             0x00000002UL   /* eax, ebx, ecx, edx, esi, edi */
#define CONTEXT_SEGMENTS            0x00000004UL   /* ds, es, fs, gs */
#define CONTEXT_FLOATING_POINT      0x00000008UL   /* the x87 environment and registers */
#define CONTEXT_FULL                0x0000000FUL

typedef struct _CONTEXT {
    ULONG  ContextFlags;
    ULONG  ctx_env[7];          /* control, status and tag words, instruction and operand pointers */
    FPREG  ctx_stack[8];
    ULONG  ctx_SegGs;
    ULONG  ctx_SegFs;
    ULONG  ctx_SegEs;
    ULONG  ctx_SegDs;
    ULONG  ctx_RegEdi;
    ULONG  ctx_RegEsi;
    ULONG  ctx_RegEax;
    ULONG  ctx_RegEbx;
    ULONG  ctx_RegEcx;
    ULONG  ctx_RegEdx;
    ULONG  ctx_RegEbp;
    ULONG  ctx_RegEip;
    ULONG  ctx_SegCs;
    ULONG  ctx_EFlags;
    ULONG  ctx_RegEsp;
    ULONG  ctx_SegSs;
} CONTEXTRECORD, *PCONTEXTRECORD;

struct _EXCEPTIONREGISTRATIONRECORD;

/* A handler: called with the system's (cdecl-compatible) convention on the
   thread the exception belongs to. */
typedef ULONG APIENTRY _ERR(PEXCEPTIONREPORTRECORD pReport,
                            struct _EXCEPTIONREGISTRATIONRECORD *pRegistration,
                            PCONTEXTRECORD pContext, PVOID pvDispatch);
typedef _ERR *ERR;

/* A registration record lives in its owner's stack frame. */
typedef struct _EXCEPTIONREGISTRATIONRECORD {
    struct _EXCEPTIONREGISTRATIONRECORD *prev_structure;
    ERR ExceptionHandler;
} EXCEPTIONREGISTRATIONRECORD, *PEXCEPTIONREGISTRATIONRECORD;

OS2API APIRET APIENTRY DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pRegistration);
OS2API APIRET APIENTRY DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pRegistration);
OS2API APIRET APIENTRY DosRaiseException(PEXCEPTIONREPORTRECORD pReport);
OS2API APIRET APIENTRY DosUnwindException(PEXCEPTIONREGISTRATIONRECORD pRegistration, PVOID pTarget,
                                          PEXCEPTIONREPORTRECORD pReport);
OS2API APIRET APIENTRY DosSendSignalException(PID pid, ULONG ulException);
OS2API APIRET APIENTRY DosAcknowledgeSignalException(ULONG ulSignal);
OS2API APIRET APIENTRY DosSetSignalExceptionFocus(BOOL32 fFocus, PULONG pulTimes);

OS2_EXTERN_C_END

#endif
