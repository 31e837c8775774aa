/* Files and handles, drives and the current directory.

   OS/2 handles are host descriptors, one to one; a handle without
   OPEN_FLAGS_NOINHERIT is passed to children at the same number. Deny modes
   hold across all handles and processes. Paths go through the drive table:
   "X:" names a drive, both slashes separate, names match without regard to
   case and keep the case they were created with. */
#ifndef OS2_FILE_H
#define OS2_FILE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#define HF_STDIN   0
#define HF_STDOUT  1
#define HF_STDERR  2

/* File attributes */
#define FILE_NORMAL     0x0000
#define FILE_READONLY   0x0001
#define FILE_HIDDEN     0x0002
#define FILE_SYSTEM     0x0004
#define FILE_DIRECTORY  0x0010
#define FILE_ARCHIVED   0x0020

/* DosOpen actions taken (*pulAction) */
#define FILE_EXISTED    1
#define FILE_CREATED    2
#define FILE_TRUNCATED  3

/* DosOpen open flags: the low nibble when the file exists, the high nibble
   when it does not. */
#define OPEN_ACTION_FAIL_IF_EXISTS     0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS     0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS  0x0002
#define OPEN_ACTION_FAIL_IF_NEW        0x0000
#define OPEN_ACTION_CREATE_IF_NEW      0x0010

/* DosOpen open mode and the handle state of DosQueryFHState */
#define OPEN_ACCESS_READONLY           0x0000
#define OPEN_ACCESS_WRITEONLY          0x0001
#define OPEN_ACCESS_READWRITE          0x0002
#define OPEN_SHARE_DENYREADWRITE       0x0010
#define OPEN_SHARE_DENYWRITE           0x0020
#define OPEN_SHARE_DENYREAD            0x0030
#define OPEN_SHARE_DENYNONE            0x0040
#define OPEN_FLAGS_NOINHERIT           0x0080
#define OPEN_FLAGS_SEQUENTIAL          0x0100
#define OPEN_FLAGS_RANDOM              0x0200
#define OPEN_FLAGS_RANDOMSEQUENTIAL    0x0300
#define OPEN_FLAGS_NO_CACHE            0x1000
#define OPEN_FLAGS_FAIL_ON_ERROR       0x2000
#define OPEN_FLAGS_WRITE_THROUGH       0x4000
#define OPEN_FLAGS_DASD                0x8000

/* DosQueryHType */
#define HANDTYPE_FILE      0x0000
#define HANDTYPE_DEVICE    0x0001
#define HANDTYPE_PIPE      0x0002
#define HANDTYPE_NETWORK   0x8000
/* Device attribute bits of a device handle */
#define DEVATTR_STDIN      0x0001
#define DEVATTR_STDOUT     0x0002
#define DEVATTR_NUL        0x0004
#define DEVATTR_CLOCK      0x0008
#define DEVATTR_CHAR       0x8000

/* DosDupHandle: any new handle, the lowest free one */
#define DUP_NEW_HANDLE     0xFFFFFFFFUL

/* DosSetFilePtr / DosSetFilePtrL: where the offset counts from */
#define FILE_BEGIN    0
#define FILE_CURRENT  1
#define FILE_END      2

/* DosEnumAttribute: what pvFile names, and the level of the records */
#define ENUMEA_REFTYPE_FHANDLE  0   /* pvFile points to an HFILE */
#define ENUMEA_REFTYPE_PATH     1   /* pvFile is a path name */
#define ENUMEA_LEVEL_NO_VALUE   1   /* names and sizes, no values */

/* A record of DosEnumAttribute, the next one oNextEntryOffset bytes on. */
typedef struct _DENA2 {
    ULONG  oNextEntryOffset;
    BYTE   fEA;
    BYTE   cbName;
    USHORT cbValue;
    CHAR   szName[1];
} DENA2, *PDENA2;

typedef LHANDLE HPIPE, *PHPIPE;

/* Extended attributes passed with DosOpen, DosCreateDir and the
   information calls; the lists are in <os2/filesys.h>. */
typedef struct _GEA2LIST *PGEA2LIST;
typedef struct _FEA2LIST *PFEA2LIST;
typedef struct _EAOP2 {
    PGEA2LIST fpGEA2List;
    PFEA2LIST fpFEA2List;
    ULONG     oError;
} EAOP2, *PEAOP2;

/* A created or replaced file gets ulAttribute (read-only, hidden, system;
   archived always) and the list of peaop2->fpFEA2List, with which its name
   appears; a replaced file loses its old list. A read-only file opens for
   reading only (ERROR_ACCESS_DENIED), but the handle that creates one may
   write. "\DEV\NUL", "\DEV\CON" and "\DEV\CLOCK$" are the devices. */
OS2API APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
                               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
OS2API APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
OS2API APIRET APIENTRY DosWrite(HFILE hFile, CPVOID pBuffer, ULONG cbWrite, PULONG pcbActual);
OS2API APIRET APIENTRY DosClose(HFILE hFile);
OS2API APIRET APIENTRY DosDupHandle(HFILE hFile, PHFILE pHfile);
OS2API APIRET APIENTRY DosSetMaxFH(ULONG cFH);
OS2API APIRET APIENTRY DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH);
OS2API APIRET APIENTRY DosQueryFHState(HFILE hFile, PULONG pMode);
/* Accepts the bits 0x7080 (no-inherit, no-cache, fail-on-error, write-through). */
OS2API APIRET APIENTRY DosSetFHState(HFILE hFile, ULONG mode);
/* 0xFFFFFFFF flushes every file. */
OS2API APIRET APIENTRY DosResetBuffer(HFILE hFile);
OS2API APIRET APIENTRY DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);
/* The file position; a device or pipe has none (ERROR_SEEK_ON_DEVICE), a
   position before the start is refused (ERROR_NEGATIVE_SEEK), one past the
   end is kept. The 32-bit form reaches 2 GB - 1. */
OS2API APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
OS2API APIRET APIENTRY DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual);
/* DosOpen with a 64-bit initial size. */
OS2API APIRET APIENTRY DosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                                ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
/* Deletes a file at once, past any recovery folder. A directory or a
   read-only file gives ERROR_ACCESS_DENIED, a file open anywhere
   ERROR_SHARING_VIOLATION. */
OS2API APIRET APIENTRY DosForceDelete(PCSZ pszFile);
/* The extended attributes of a file, by handle or by path, from the
   1-based entry ulEntry on: as many DENA2 records as fit and *pcEntries
   asks for (0xFFFFFFFF: all); *pcEntries is then their number, 0 at the
   end; in the order the attributes were first set. A drive that keeps no
   extended attributes gives an empty list. */
OS2API APIRET APIENTRY DosEnumAttribute(ULONG ulRefType, CPVOID pvFile, ULONG ulEntry, PVOID pvBuf, ULONG cbBuf,
                                        PULONG pcEntries, ULONG ulInfoLevel);

/* Pipes. An unnamed pipe has a read and a write handle, both inherited by
   children; cb, the room the caller asks for, is a hint: the pipe has the
   host's room (64 KB). */
OS2API APIRET APIENTRY DosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG cb);

/* Named pipes: "\PIPE\name" in any case and with either slash, one name
   space per instance. A server makes instances with DosCreateNPipe (up to
   the instance count of the first one) and puts one in the listening state
   with DosConnectNPipe, which waits for a client unless the handle is in
   no-wait mode (then ERROR_PIPE_NOT_CONNECTED until one comes). A client
   opens the name with DosOpen: ERROR_FILE_NOT_FOUND when no such pipe
   exists, ERROR_PIPE_BUSY when no instance listens. In message read mode
   one DosRead gives one message (ERROR_MORE_DATA and the rest next time
   when the buffer is short); once the other end is gone reads give 0 bytes
   and writes ERROR_BROKEN_PIPE. A client handle starts in byte read mode
   and blocking mode and is a program handle like others: inherited unless
   opened no-inherit, it keeps working in the child (in byte read mode).
   DosQueryNPHState on a handle that is no named pipe gives ERROR_BAD_PIPE.
   DosWaitNPipe: NO_ERROR once an instance listens, ERROR_FILE_NOT_FOUND
   for an unknown name, ERROR_PIPE_BUSY when the time-out passes first
   (NP_DEFAULT_WAIT: the pipe's own time-out), ERROR_INTERRUPT when an event
   for the thread ends the wait; so do DosConnectNPipe and the reads and
   writes of a pipe that wait. The buffer sizes are hints. */
#define NP_ACCESS_INBOUND       0x0000
#define NP_ACCESS_OUTBOUND      0x0001
#define NP_ACCESS_DUPLEX        0x0002
#define NP_INHERIT              0x0000
#define NP_NOINHERIT            0x0080
#define NP_WRITEBEHIND          0x0000
#define NP_NOWRITEBEHIND        0x4000
#define NP_READMODE_BYTE        0x0000
#define NP_READMODE_MESSAGE     0x0100
#define NP_TYPE_BYTE            0x0000
#define NP_TYPE_MESSAGE         0x0400
#define NP_END_CLIENT           0x0000
#define NP_END_SERVER           0x4000
#define NP_WAIT                 0x0000
#define NP_NOWAIT               0x8000
#define NP_UNLIMITED_INSTANCES  0x00FF
#define NP_ICOUNT               0x00FF
#define NP_INDEFINITE_WAIT      0xFFFFFFFFUL
#define NP_DEFAULT_WAIT         0UL
OS2API APIRET APIENTRY DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode, ULONG cbOutbuf,
                                      ULONG cbInbuf, ULONG msec);
OS2API APIRET APIENTRY DosConnectNPipe(HPIPE hpipe);
OS2API APIRET APIENTRY DosDisConnectNPipe(HPIPE hpipe);
OS2API APIRET APIENTRY DosSetNPHState(HPIPE hpipe, ULONG state);
OS2API APIRET APIENTRY DosQueryNPHState(HPIPE hpipe, PULONG pState);
OS2API APIRET APIENTRY DosWaitNPipe(PCSZ pszName, ULONG msec);

/* Drives: 1 is A:. The current directory has no drive and no leading
   backslash ("" at the root) and uses backslashes. */
OS2API APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
OS2API APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PCHAR pBuf, PULONG pcbBuf);

OS2_EXTERN_C_END

#endif
