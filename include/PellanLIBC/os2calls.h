/* The library's bridges to the OS/2 interface: the SafeDos wrappers,
   which copy arguments that lie above the 512 MB line below it for the
   call; the 32-to-16-bit call gate with the 16-bit calls behind it; the
   lazy-import resolver; and _sys_p2t. Internal to the library; the
   functions are exported. */
#ifndef _PELLANLIBC_OS2CALLS_H_
#define _PELLANLIBC_OS2CALLS_H_

#include <os2.h>
#include <sys/cdefs.h>
#include <time.h>

__BEGIN_DECLS

/* High-memory-safe wrappers: the arguments and result of the call in
   their name; ERROR_NOT_ENOUGH_MEMORY when a low copy cannot be had. */
__LIBC_EXPORT APIRET APIENTRY SafeDosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                                          ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
__LIBC_EXPORT APIRET APIENTRY SafeDosQueryFHState(HFILE hFile, PULONG pMode);
__LIBC_EXPORT APIRET APIENTRY SafeDosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);
__LIBC_EXPORT APIRET APIENTRY SafeDosDupHandle(HFILE hFile, PHFILE pHfile);
__LIBC_EXPORT APIRET APIENTRY SafeDosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP);
__LIBC_EXPORT APIRET APIENTRY SafeDosQueryCtryInfo(ULONG cb, PCOUNTRYCODE pcc, PCOUNTRYINFO pci, PULONG pcbActual);
__LIBC_EXPORT APIRET APIENTRY SafeDosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile,
                                           ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
__LIBC_EXPORT APIRET APIENTRY SafeDosQueryNPHState(HPIPE hpipe, PULONG pState);
__LIBC_EXPORT APIRET APIENTRY SafeDosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
__LIBC_EXPORT APIRET APIENTRY SafeDosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual);
__LIBC_EXPORT APIRET APIENTRY SafeDosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG cb);
__LIBC_EXPORT APIRET APIENTRY SafeDosSetDateTime(PDATETIME pdt);
__LIBC_EXPORT APIRET APIENTRY SafeDosEnumAttribute(ULONG ulRefType, CPVOID pvFile, ULONG ulEntry, PVOID pvBuf,
                                                   ULONG cbBuf, PULONG pcEntries, ULONG ulInfoLevel);
__LIBC_EXPORT APIRET APIENTRY SafeDosWaitNPipe(PCSZ pszName, ULONG ulTimeout);
__LIBC_EXPORT APIRET APIENTRY SafeDosForceDelete(PCSZ pszFile);

/* 16:16 far pointers of flat addresses and back. */
__LIBC_EXPORT ULONG _libc_32to16(void *pv);
__LIBC_EXPORT void *_libc_16to32(ULONG fp);
/* Calls the 16-bit function at the far address fpEntry with the argument
   block (a ULONG byte count, then the arguments in 16-bit stack order) on
   a stack that does not cross a 64 KB boundary; returns DX:AX. */
__LIBC_EXPORT ULONG _libc_thunk1(const void *pvArgBlock, ULONG fpEntry);

/* The 16-bit calls through the gate: the records lie below the line. */
__LIBC_EXPORT USHORT DosSetSigHandler(PTR16 pfnSigHandler, PTR16 *ppfnPrev, PUSHORT pfAction, USHORT fAction,
                                      USHORT usSigNum);
__LIBC_EXPORT USHORT DosFlagProcess(USHORT pid, USHORT fScope, USHORT usFlagNum, USHORT usFlagArg);
__LIBC_EXPORT USHORT KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, USHORT hkbd);
__LIBC_EXPORT USHORT KbdGetStatus(PKBDINFO pkbdinfo, USHORT hkbd);
__LIBC_EXPORT USHORT KbdSetStatus(PKBDINFO pkbdinfo, USHORT hkbd);
__LIBC_EXPORT USHORT VioGetMode(PVIOMODEINFO pvioModeInfo, USHORT hvio);

/* Lazy imports. A module's resolution stub pushes the symbol (a name, or
   an ordinal as a small pointer value), the function cell, the module
   name and the module-handle cell, and jumps to __lazyimp_resolver, which
   binds the function through __lazyimp_resolver2 and continues into it.
   A module or entry that cannot be bound ends the process. */
__LIBC_EXPORT void __lazyimp_resolver(void);
__LIBC_EXPORT void *__lazyimp_resolver2(HMODULE *phmod, const char *pszModule, void **ppfn, const char *pszSymbol);

/* The time_t of an OS/2 file date and time (local time). */
__LIBC_EXPORT time_t _sys_p2t(USHORT ftime, USHORT fdate);

__END_DECLS

#endif
