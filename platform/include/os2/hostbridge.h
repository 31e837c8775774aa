/* What the platform tells about its host side: for tools and tests that
   look at both worlds. Not part of the OS/2 API. */
#ifndef OS2_HOSTBRIDGE_H
#define OS2_HOSTBRIDGE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* The host process id of an OS/2 process of the instance; 0 if there is none. */
OS2API int APIENTRY os2QueryHostPid(PID pid);

/* Attaches a host folder to drive 1 (A:) to 26 (Z:) of the instance, with a
   file-system name ("JFS" when null); a null folder detaches the drive. */
OS2API APIRET APIENTRY os2SetDrive(ULONG drive, PCSZ pszHostFolder, PCSZ pszFileSystem);

/* Changes the settings of an attached drive, as options of OS2_DRIVES do:
   "label=DATA,serial=1a2b3c4d,remote=\\SERVER\SHARE,notready,noeas,nozerofill"
   (and "ready", "eas", "zerofill"). ERROR_INVALID_PARAMETER for an option
   it does not know, and the drive stays as it was. */
OS2API APIRET APIENTRY os2SetDriveOptions(ULONG drive, PCSZ pszOptions);

/* Where the host put the process's initial stack: the argument vector,
   the environment vector, the auxiliary vector, the end of the strings above
   them, and a checksum of everything from the argument count to that end
   but the 16 random bytes of AT_RANDOM. Two starts of one program that are
   handed the same host arguments and environment answer the same. */
typedef struct _HOSTSTARTSTACK {
    ULONG ulArgv;
    ULONG ulEnvp;
    ULONG ulAuxv;
    ULONG ulTop;
    ULONG ulSum;
} HOSTSTARTSTACK, *PHOSTSTARTSTACK;

OS2API APIRET APIENTRY os2QueryHostStartStack(PHOSTSTARTSTACK pStack);

OS2_EXTERN_C_END

#endif
