/* System information, date and time, hard errors and the debugger switches. */
#ifndef OS2_SYSINFO_H
#define OS2_SYSINFO_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#define QSV_MAX_PATH_LENGTH        1
#define QSV_MAX_TEXT_SESSIONS      2
#define QSV_MAX_PM_SESSIONS        3
#define QSV_MAX_VDM_SESSIONS       4
#define QSV_BOOT_DRIVE             5
#define QSV_DYN_PRI_VARIATION      6
#define QSV_MAX_WAIT               7
#define QSV_MIN_SLICE              8
#define QSV_MAX_SLICE              9
#define QSV_PAGE_SIZE              10
#define QSV_VERSION_MAJOR          11
#define QSV_VERSION_MINOR          12
#define QSV_VERSION_REVISION       13
#define QSV_MS_COUNT               14
#define QSV_TIME_LOW               15
#define QSV_TIME_HIGH              16
#define QSV_TOTPHYSMEM             17
#define QSV_TOTRESMEM              18
#define QSV_TOTAVAILMEM            19
#define QSV_MAXPRMEM               20
#define QSV_MAXSHMEM               21
#define QSV_TIMER_INTERVAL         22
#define QSV_MAX_COMP_LENGTH        23
#define QSV_FOREGROUND_FS_SESSION  24
#define QSV_FOREGROUND_PROCESS     25
#define QSV_NUMPROCESSORS          26
#define QSV_MAXHPRMEM              27
#define QSV_MAXHSHMEM              28
#define QSV_MAXPROCESSES           29
#define QSV_VIRTUALADDRESSLIMIT    30
#define QSV_INT10ENABLED           31
#define QSV_MAX                    QSV_INT10ENABLED

typedef struct _DATETIME {
    UCHAR  hours;
    UCHAR  minutes;
    UCHAR  seconds;
    UCHAR  hundredths;
    UCHAR  day;
    UCHAR  month;
    USHORT year;
    SHORT  timezone;            /* minutes west of UTC, -1 when unknown */
    UCHAR  weekday;             /* 0 = Sunday */
} DATETIME, *PDATETIME;

/* DosError */
#define FERR_DISABLEHARDERR        0x0000
#define FERR_ENABLEHARDERR         0x0001
#define FERR_ENABLEEXCEPTION       0x0000
#define FERR_DISABLEEXCEPTION      0x0002

/* DosDumpProcess */
#define DDP_DISABLEPROCDUMP        0
#define DDP_ENABLEPROCDUMP         1
#define DDP_PERFORMPROCDUMP        2

OS2API APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);
OS2API APIRET APIENTRY DosGetDateTime(PDATETIME pdt);

/* The high-resolution timer: a constant frequency in Hz and a count of its
   ticks that never decreases. */
typedef struct _QWORD {
    ULONG ulLo;
    ULONG ulHi;
} QWORD, *PQWORD;
OS2API APIRET APIENTRY DosTmrQueryFreq(PULONG pulFreq);
OS2API APIRET APIENTRY DosTmrQueryTime(PQWORD pqwTime);
/* The host's clock is not the system's to move: a date and time other than
   the present (within two seconds) gives ERROR_ACCESS_DENIED, one that is
   no date or time ERROR_TS_DATETIME; the present is accepted as set. */
OS2API APIRET APIENTRY DosSetDateTime(PDATETIME pdt);
OS2API APIRET APIENTRY DosError(ULONG error);
OS2API APIRET APIENTRY DosSysCtl(ULONG ulFunction, PVOID pvArg);

OS2_EXTERN_C_END

#endif
