/* Basic OS/2 types, i386 (ILP32). */
#ifndef OS2_TYPES_H
#define OS2_TYPES_H

#ifdef __cplusplus
#define OS2_EXTERN_C_BEGIN extern "C" {
#define OS2_EXTERN_C_END }
#else
#define OS2_EXTERN_C_BEGIN
#define OS2_EXTERN_C_END
#endif

/* Entry points of the platform modules; the calling convention is the
   system one (arguments on the stack, caller pops, result in EAX). */
#define APIENTRY
#define APIENTRY16
#define EXPENTRY
#define OS2API __attribute__((visibility("default")))

typedef unsigned long ULONG;
typedef long LONG;
typedef unsigned short USHORT;
typedef short SHORT;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef char CHAR;
typedef int INT;
typedef unsigned int UINT;
typedef unsigned long BOOL32;
typedef unsigned long BOOL;
typedef unsigned short BOOL16;
typedef void VOID;

typedef ULONG APIRET;
typedef USHORT APIRET16;

typedef void *PVOID;
typedef const void *CPVOID;
typedef PVOID *PPVOID;
typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef SHORT *PSHORT;
typedef UCHAR *PUCHAR;
typedef BYTE *PBYTE;
typedef CHAR *PCHAR;
typedef char *PSZ;
typedef const char *PCSZ;
typedef BOOL32 *PBOOL32;
typedef unsigned long long ULONGLONG;
typedef long long LONGLONG;
typedef LONGLONG *PLONGLONG;

typedef ULONG PID;
typedef ULONG TID;
typedef PID *PPID;
typedef TID *PTID;
typedef USHORT SEL;
typedef ULONG LHANDLE;
typedef LHANDLE HMODULE;
typedef LHANDLE HFILE;
typedef HMODULE *PHMODULE;
typedef HFILE *PHFILE;

/* A 16:16 far pointer as the 16-bit entries take it. */
typedef ULONG PTR16;

#ifndef NULLHANDLE
#define NULLHANDLE ((LHANDLE)0)
#endif
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#endif
