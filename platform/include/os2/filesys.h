/* File-system services: drives and current directories, file information
   and searches, extended attributes, sizes and locks.

   Paths go through the drive table (<os2/file.h>). A relative path counts
   from the current directory of its drive: "name" from the current drive's,
   "D:name" from D:'s. Every process has a current drive and a current
   directory on each drive, and hands them to the programs it starts.

   Times are local time, as OS/2 keeps them, in FDATE/FTIME (two-second
   steps), by the time zone of the machine instance. A zero date and time
   pair in a set leaves that stamp as it is.

   Extended attributes: names of 1 to 255 bytes, matched without regard to
   case and stored in upper case; values of up to 65535 bytes; at most
   64 KiB of list per file: the size of the list (4 bytes, plus 5 + name
   length + value length for each attribute) may reach 65799, what one
   attribute of the longest name and value takes. The list keeps the order
   in which the attributes were first set. */
#ifndef OS2_FILESYS_H
#define OS2_FILESYS_H

#include <os2/file.h>

OS2_EXTERN_C_BEGIN

#ifndef CCHMAXPATH
#define CCHMAXPATH 260
#endif
#define CCHMAXPATHCOMP 256

#pragma pack(push, 1)

/* Dates and times of files: local time, two-second steps. */
typedef struct _FDATE {
    USHORT day : 5;     /* 1-31 */
    USHORT month : 4;   /* 1-12 */
    USHORT year : 7;    /* since 1980 */
} FDATE, *PFDATE;

typedef struct _FTIME {
    USHORT twosecs : 5; /* 0-29 */
    USHORT minutes : 6;
    USHORT hours : 5;
} FTIME, *PFTIME;

/* DosQueryPathInfo/DosQueryFileInfo levels, DosSetPathInfo/DosSetFileInfo
   levels 1 and 2, DosFindFirst levels 1, 2, 3, 11 and 12. */
#define FIL_STANDARD          1   /* FILESTATUS3, FILEFINDBUF3 */
#define FIL_QUERYEASIZE       2   /* FILESTATUS4, FILEFINDBUF4; a set: an EAOP2 */
#define FIL_QUERYEASFROMLIST  3   /* an EAOP2 */
#define FIL_STANDARDL         11  /* FILESTATUS3L, FILEFINDBUF3L */
#define FIL_QUERYEASIZEL      12  /* FILESTATUS4L, FILEFINDBUF4L */
#define FIL_QUERYFULLNAME     5

/* DosSetPathInfo flags */
#define DSPI_WRTTHRU          0x10

typedef struct _FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

typedef struct _FILESTATUS4 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    ULONG cbList;
} FILESTATUS4, *PFILESTATUS4;

typedef struct _FILESTATUS3L {
    FDATE     fdateCreation;
    FTIME     ftimeCreation;
    FDATE     fdateLastAccess;
    FTIME     ftimeLastAccess;
    FDATE     fdateLastWrite;
    FTIME     ftimeLastWrite;
    LONGLONG  cbFile;
    LONGLONG  cbFileAlloc;
    ULONG     attrFile;
} FILESTATUS3L, *PFILESTATUS3L;

typedef struct _FILESTATUS4L {
    FDATE     fdateCreation;
    FTIME     ftimeCreation;
    FDATE     fdateLastAccess;
    FTIME     ftimeLastAccess;
    FDATE     fdateLastWrite;
    FTIME     ftimeLastWrite;
    LONGLONG  cbFile;
    LONGLONG  cbFileAlloc;
    ULONG     attrFile;
    ULONG     cbList;
} FILESTATUS4L, *PFILESTATUS4L;

/* Records of DosFindFirst/DosFindNext, each on a 4-byte boundary; the next
   one is oNextEntryOffset bytes on, 0 in the last. At level 3 the caller's
   buffer starts with the EAOP2 that names the attributes, and the first
   record follows it (FIND_EAOP2_FIRST_ENTRY); each record holds its
   FEA2LIST between the fixed part (28 bytes) and cchName. */
typedef struct _FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR  achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

typedef struct _FILEFINDBUF4 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    ULONG cbList;
    UCHAR cchName;
    CHAR  achName[CCHMAXPATHCOMP];
} FILEFINDBUF4, *PFILEFINDBUF4;

typedef struct _FILEFINDBUF3L {
    ULONG    oNextEntryOffset;
    FDATE    fdateCreation;
    FTIME    ftimeCreation;
    FDATE    fdateLastAccess;
    FTIME    ftimeLastAccess;
    FDATE    fdateLastWrite;
    FTIME    ftimeLastWrite;
    LONGLONG cbFile;
    LONGLONG cbFileAlloc;
    ULONG    attrFile;
    UCHAR    cchName;
    CHAR     achName[CCHMAXPATHCOMP];
} FILEFINDBUF3L, *PFILEFINDBUF3L;

typedef struct _FILEFINDBUF4L {
    ULONG    oNextEntryOffset;
    FDATE    fdateCreation;
    FTIME    ftimeCreation;
    FDATE    fdateLastAccess;
    FTIME    ftimeLastAccess;
    FDATE    fdateLastWrite;
    FTIME    ftimeLastWrite;
    LONGLONG cbFile;
    LONGLONG cbFileAlloc;
    ULONG    attrFile;
    ULONG    cbList;
    UCHAR    cchName;
    CHAR     achName[CCHMAXPATHCOMP];
} FILEFINDBUF4L, *PFILEFINDBUF4L;

/* Where the first record of a level-3 search lies in the caller's buffer,
   and where its FEA2LIST lies in a record. */
#define FIND_EAOP2_FIRST_ENTRY   sizeof(EAOP2)
#define FIND_LEVEL3_FEA2LIST     28

/* Extended attributes. */
#define FEA_NEEDEA    0x80     /* critical: the file needs the attribute */
#define EAT_BINARY    0xFFFE
#define EAT_ASCII     0xFFFD
#define EAT_BITMAP    0xFFFB
#define EAT_METAFILE  0xFFFA
#define EAT_ICON      0xFFF9
#define EAT_EA        0xFFEE
#define EAT_MVMT      0xFFDF
#define EAT_MVST      0xFFDE
#define EAT_ASN1      0xFFDD

typedef struct _GEA2 {
    ULONG oNextEntryOffset;
    BYTE  cbName;
    CHAR  szName[1];
} GEA2, *PGEA2;

typedef struct _GEA2LIST {
    ULONG cbList;
    GEA2  list[1];
} GEA2LIST;

typedef struct _FEA2 {
    ULONG  oNextEntryOffset;
    BYTE   fEA;
    BYTE   cbName;
    USHORT cbValue;
    CHAR   szName[1];   /* the name, its NUL, then the value */
} FEA2, *PFEA2;

typedef struct _FEA2LIST {
    ULONG cbList;
    FEA2  list[1];
} FEA2LIST;

/* DosQueryFSAttach */
#define FSAIL_QUERYNAME   1
#define FSAIL_DEVNUMBER   2
#define FSAIL_DRVNUMBER   3
#define FSAT_CHARDEV      1
#define FSAT_PSEUDODEV    2
#define FSAT_LOCALDRV     3
#define FSAT_REMOTEDRV    4

typedef struct _FSQBUFFER2 {
    USHORT iType;
    USHORT cbName;
    USHORT cbFSDName;
    USHORT cbFSAData;
    UCHAR  szName[1];   /* the name, its NUL, the driver's name, its NUL, then the attach data */
    UCHAR  szFSDName[1];
    UCHAR  rgFSAData[1];
} FSQBUFFER2, *PFSQBUFFER2;

/* DosQueryFSInfo */
#define FSIL_ALLOC   1
#define FSIL_VOLSER  2

typedef struct _FSALLOCATE {
    ULONG  idFileSystem;
    ULONG  cSectorUnit;
    ULONG  cUnit;
    ULONG  cUnitAvail;
    USHORT cbSector;
} FSALLOCATE, *PFSALLOCATE;

typedef struct _VOLUMELABEL {
    BYTE cch;
    CHAR szVolLabel[12];
} VOLUMELABEL;

typedef struct _FSINFO {
    FDATE       fdateCreation;   /* with ftimeCreation: the volume's serial number */
    FTIME       ftimeCreation;
    VOLUMELABEL vol;
} FSINFO, *PFSINFO;

/* DosSetFileLocks: a zero range means none. */
typedef struct _FILELOCK {
    LONG lOffset;
    LONG lRange;
} FILELOCK, *PFILELOCK;

typedef struct _FILELOCKL {
    LONGLONG lOffset;
    LONGLONG lRange;
} FILELOCKL, *PFILELOCKL;

#pragma pack(pop)

/* DosFindFirst */
#define HDIR_SYSTEM   1
#define HDIR_CREATE   0xFFFFFFFFUL
#define MUST_HAVE_READONLY   (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN     (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM     (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY  (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED   (FILE_ARCHIVED << 8)

/* DosSetFileLocks flags: bit 0 a shared lock, bit 1 atomic. */
#define LOCK_SHARED   0x01
#define LOCK_ATOMIC   0x02

typedef ULONG HDIR, *PHDIR;

/* Drives and the current directory. DosSetCurrentDir sets the current
   directory of the path's own drive and leaves the current drive alone. */
OS2API APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir);
OS2API APIRET APIENTRY DosSetDefaultDisk(ULONG disknum);
/* Drives "X:" (ERROR_INVALID_DRIVE when nothing is attached) and the
   devices "\DEV\NUL", "\DEV\CON" and "\DEV\CLOCK$" (either slash, any
   case); ulOrdinal is unused at FSAIL_QUERYNAME. */
OS2API APIRET APIENTRY DosQueryFSAttach(PCSZ pszDeviceName, ULONG ulOrdinal, ULONG ulFSAInfoLevel,
                                        PFSQBUFFER2 pfsqb, PULONG pcbBuffLength);
/* disknum 0 is the current drive; ERROR_NOT_READY for a drive without a
   medium. */
OS2API APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG ulFsInfoLevel, PVOID pInfo, ULONG cbInfoBuf);

/* File information. Levels 2, 3 and 12 of the path form refuse a file that
   another handle opened denying readers (ERROR_SHARING_VIOLATION), as the
   path form of a set does for one opened denying writers. */
OS2API APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
OS2API APIRET APIENTRY DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
OS2API APIRET APIENTRY DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                                      ULONG flOptions);
OS2API APIRET APIENTRY DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);

/* Searches: "*" and "?" in the last component; the attribute mask names
   what entries may have beside the normal ones (hidden, system,
   directory), its high byte what they must have. ERROR_NO_MORE_FILES at
   the end. */
OS2API APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
                                    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
OS2API APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
OS2API APIRET APIENTRY DosFindClose(HDIR hDir);

/* Directories and names. A directory that is some process's current
   directory is not deleted (ERROR_CURRENT_DIRECTORY), nor is it or one
   above it moved (ERROR_DIRECTORY_IN_CDS). DosDelete moves the file into
   the drive's recovery folder when the caller's DELDIR setting names one. */
OS2API APIRET APIENTRY DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2);
OS2API APIRET APIENTRY DosDeleteDir(PCSZ pszDir);
OS2API APIRET APIENTRY DosMove(PCSZ pszOld, PCSZ pszNew);
OS2API APIRET APIENTRY DosDelete(PCSZ pszFile);
/* 1 writes out the file-system buffers and shuts nothing down. */
OS2API APIRET APIENTRY DosShutdown(ULONG ulReserved);

/* Sizes and locks. A drive that does not zero fill grows files with a
   pattern of non-zero bytes. Locks belong to the handle, conflict with the
   locks of every other handle and process, and are advisory: reads and
   writes do not check them. */
OS2API APIRET APIENTRY DosSetFileSize(HFILE hFile, ULONG cbSize);
OS2API APIRET APIENTRY DosSetFileSizeL(HFILE hFile, LONGLONG cbSize);
OS2API APIRET APIENTRY DosSetFileLocks(HFILE hFile, PFILELOCK pflUnlock, PFILELOCK pflLock, ULONG timeout,
                                       ULONG flags);
OS2API APIRET APIENTRY DosSetFileLocksL(HFILE hFile, PFILELOCKL pflUnlock, PFILELOCKL pflLock, ULONG timeout,
                                        ULONG flags);

OS2_EXTERN_C_END

#endif
