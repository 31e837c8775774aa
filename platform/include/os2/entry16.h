/* 16-bit entries: tiled 16:16 far pointers and the far end of the library's
   32-to-16-bit call gate.

   There is no 16-bit code on this machine. A 16-bit entry point is a far
   address in a table of the platform: DosQueryProcAddr gives the far
   address of a pseudo-module's 16-bit entry (DOSCALLS 14 DosSetSigHandler,
   15 DosFlagProcess, KBDCALLS 4, 10, 11, VIOCALLS 21), and os2CallFar16
   runs the 32-bit handler behind it. A handler reads its arguments from the
   argument block in 16-bit stack order (the first argument at the highest
   address) and converts its far pointers back to flat ones; a far pointer
   that does not designate tiled memory below the 512 MB line, or whose
   record would run past its 64 KB segment, is refused with
   ERROR_INVALID_ADDRESS.

   A module that the system must call as 16-bit code (the handler given to
   DosSetSigHandler) registers a 32-bit function with os2MakeEntry16 and
   passes the far address it gets. */
#ifndef OS2_ENTRY16_H
#define OS2_ENTRY16_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* The far pointer DosFlatToSel gives for an address that has no tiled
   alias (at or above the 512 MB line). Every 16-bit entry refuses it. */
#define OS2_FAR16_REFUSED ((PTR16)0x00030000UL)

/* Tiling: sel = ((flat >> 16) << 3) | 7, offset = flat & 0xFFFF, and back
   with flat = ((sel & 0xFFF8) << 13) + offset. */
OS2API ULONG APIENTRY DosFlatToSel(PVOID pv);
OS2API PVOID APIENTRY DosSelToFlat(ULONG fp);

/* A 16-bit function seen from the 32-bit side: pArgs points at its
   arguments as they lie on the 16-bit stack (cbArgs bytes, first argument
   at the highest address). The result is DX:AX, AX in the low half. */
typedef ULONG (APIENTRY *PFNENTRY16)(const void *pArgs, ULONG cbArgs);

/* Calls the 16-bit entry at the far address fpEntry. pArgBlock is a ULONG
   byte count followed by the arguments in 16-bit stack order. Returns DX:AX;
   an address that is no entry gives ERROR_INVALID_ADDRESS in AX. */
OS2API ULONG APIENTRY os2CallFar16(const void *pArgBlock, PTR16 fpEntry);

/* Gives pfn a far address that the system may call as a 16-bit function. */
OS2API APIRET APIENTRY os2MakeEntry16(PFNENTRY16 pfn, PTR16 *pfpEntry);

/* DosSetSigHandler: signal numbers and actions. Only the process flags can
   be handled through the 16-bit interface here; console signals arrive as
   signal exceptions. */
#define SIG_PFLG_A         5
#define SIG_PFLG_B         6
#define SIG_PFLG_C         7

#define SIGA_KILL          0    /* the default action: a process flag is ignored */
#define SIGA_IGNORE        1
#define SIGA_ACCEPT        2    /* call the handler */
#define SIGA_ERROR         3    /* the sender gets ERROR_SIGNAL_REFUSED */
#define SIGA_ACKNOWLEDGE   4    /* the handler is done: the next flag may arrive */

/* DosFlagProcess */
#define PFLG_A             0
#define PFLG_B             1
#define PFLG_C             2
#define FLGP_SUBTREE       0
#define FLGP_PID           1

/* A flag handler is called on thread 1 with the 16-bit frame
   (USHORT usSigNum at offset 0, USHORT usSigArg at offset 2). */

/* The process that sent the flag whose handler runs now (signal number 5
   to 7); valid inside the handler. */
OS2API APIRET APIENTRY os2QueryFlagSender(ULONG ulSigNum, PPID ppid);

OS2_EXTERN_C_END

#endif
