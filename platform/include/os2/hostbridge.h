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

OS2_EXTERN_C_END

#endif
