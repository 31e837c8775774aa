/* Files and handles. */
#ifndef OS2_FILE_H
#define OS2_FILE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#define HF_STDIN   0
#define HF_STDOUT  1
#define HF_STDERR  2

OS2API APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
OS2API APIRET APIENTRY DosWrite(HFILE hFile, CPVOID pBuffer, ULONG cbWrite, PULONG pcbActual);
OS2API APIRET APIENTRY DosClose(HFILE hFile);

OS2_EXTERN_C_END

#endif
