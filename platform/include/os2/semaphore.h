/* Event and mutex semaphores: private, shared and named ("\SEM32\..."). */
#ifndef OS2_SEMAPHORE_H
#define OS2_SEMAPHORE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

typedef ULONG HSEM;
typedef HSEM  HEV;
typedef HSEM  HMTX;
typedef HEV  *PHEV;
typedef HMTX *PHMTX;

/* DosCreate*Sem attributes */
#define DC_SEM_SHARED           0x01

/* Time-outs of the waits, in milliseconds */
#define SEM_INDEFINITE_WAIT     ((ULONG)-1)
#define SEM_IMMEDIATE_RETURN    0UL

/* Shared handles have this bit set and are valid in every process that
   opened them; private handles are small numbers of one process. */
#define OS2_SEM_SHARED_BIT      0x80000000UL

OS2API APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState);
OS2API APIRET APIENTRY DosOpenEventSem(PCSZ pszName, PHEV phev);
OS2API APIRET APIENTRY DosCloseEventSem(HEV hev);
OS2API APIRET APIENTRY DosPostEventSem(HEV hev);
OS2API APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt);
OS2API APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout);
OS2API APIRET APIENTRY DosQueryEventSem(HEV hev, PULONG pulPostCt);

OS2API APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState);
OS2API APIRET APIENTRY DosOpenMutexSem(PCSZ pszName, PHMTX phmtx);
OS2API APIRET APIENTRY DosCloseMutexSem(HMTX hmtx);
OS2API APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
OS2API APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx);
OS2API APIRET APIENTRY DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount);

OS2_EXTERN_C_END

#endif
