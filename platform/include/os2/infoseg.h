/* The global and local information segments.

   Both exist at tiled addresses that match the selectors exported as
   Dos16GlobalInfo and Dos16LocalInfo: flat = (sel & 0xFFF8) << 13.
   Fields that OS/2 updates live in its shared pages cannot update themselves
   here; read them through the accessors at the end of this header. */
#ifndef OS2_INFOSEG_H
#define OS2_INFOSEG_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct _GINFOSEG {
    ULONG  SIS_BigTime;         /* seconds since 1970, counted in local time */
    ULONG  SIS_MsCount;         /* milliseconds since boot; read os2MsCount() */
    UCHAR  SIS_HrsTime;
    UCHAR  SIS_MinTime;
    UCHAR  SIS_SecTime;
    UCHAR  SIS_HunTime;
    USHORT SIS_TimeZone;        /* minutes west of UTC */
    USHORT SIS_ClkIntrvl;       /* timer interval in tenths of a millisecond */
    UCHAR  SIS_DayDate;
    UCHAR  SIS_MonDate;
    USHORT SIS_YrsDate;
    UCHAR  SIS_DOWDate;
    UCHAR  SIS_VerMajor;
    UCHAR  SIS_VerMinor;
    UCHAR  SIS_RevLettr;
    UCHAR  SIS_CurScrnGrp;
    UCHAR  SIS_MaxScrnGrp;
    UCHAR  SIS_HugeShfCnt;
    UCHAR  SIS_ProtMdOnly;
    USHORT SIS_FgndPID;
    UCHAR  SIS_Dynamic;
    UCHAR  SIS_MaxWait;
    USHORT SIS_MinSlice;
    USHORT SIS_MaxSlice;
    USHORT SIS_BootDrv;
    UCHAR  SIS_RASMajor[32];
    UCHAR  SIS_MaxVioWinSG;
    UCHAR  SIS_MaxPresMgrSG;
    USHORT SIS_SysLog;
    USHORT SIS_MMIOBase;
    ULONG  SIS_MMIOAddr;
    UCHAR  SIS_MaxVDMs;
    UCHAR  SIS_Reserved;
} GINFOSEG, *PGINFOSEG;

typedef struct _LINFOSEG {
    USHORT pidCurrent;
    USHORT pidParent;
    USHORT prtyCurrent;
    USHORT tidCurrent;          /* the thread that created the segment; read os2CurrentTid() */
    USHORT sgCurrent;           /* screen group (session) */
    UCHAR  rfProcStatus;        /* PS_* bits; any of 0x47 set: the process is ending */
    UCHAR  LIS_fillbyte1;
    USHORT fForeground;
    UCHAR  typeProcess;
    UCHAR  LIS_fillbyte2;
    SEL    selEnvironment;
    USHORT offCmdLine;
    USHORT cbDataSegment;
    USHORT cbStack;
    USHORT cbHeap;
    USHORT hmod;
    SEL    selDS;
    SEL    LIS_PackSel;
    SEL    LIS_PackShrSel;
    SEL    LIS_PackPckSel;
} LINFOSEG, *PLINFOSEG;
#pragma pack(pop)

/* Selector exports: the symbols' values are the selectors. */
extern char Dos16GlobalInfo[];
extern char Dos16LocalInfo[];

#define OS2_SEL_TO_FLAT(sel) ((PVOID)((((ULONG)(sel)) & 0xFFF8UL) << 13))
#define OS2_FLAT_TO_SEL(p)   ((SEL)((((ULONG)(p)) >> 13) | 7))

static inline PGINFOSEG os2GlobalInfo(void) { return (PGINFOSEG)OS2_SEL_TO_FLAT((ULONG)Dos16GlobalInfo); }
static inline PLINFOSEG os2LocalInfo(void)  { return (PLINFOSEG)OS2_SEL_TO_FLAT((ULONG)Dos16LocalInfo); }

/* The live millisecond counter (SIS_MsCount); wraps at 2^32. */
OS2API ULONG APIENTRY os2MsCount(void);
/* The live time of day in seconds since 1970 counted in local time
   (SIS_BigTime). */
OS2API ULONG APIENTRY os2BigTime(void);
/* Refreshes the clock fields of the global segment from one reading of the
   clocks (local seconds, milliseconds, hundredths, time and date, which
   then agree with each other) and returns the segment. */
OS2API PGINFOSEG APIENTRY os2RefreshGlobalTime(void);

OS2_EXTERN_C_END

#endif
