// The fast information blocks: the process information block and the
// global and local information segments, cached once per process (again
// in a fork child), and their dump to the log.
#include <os2/infoseg.h>
#include <os2/process.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <stddef.h>

#include "sys/tib_selector.h"

extern "C" {
// Caches pointers to three system information blocks and writes their fields to the log.
// __libc_back_fibInit fills the pointers and then dumps the blocks; later calls do nothing unless
// forced. The dump is driven by tables that give each field's name, offset and width, which
// dumpFields walks and fieldValue uses to read the block. Only the addresses are cached, so a dump
// shows the fields as they are at that moment.
PPIB __libc_GpFIBPIB;
PGINFOSEG __libc_GpFIBGIS;
PLINFOSEG __libc_GpFIBLIS;
}

namespace {

// One field of a block: its name, offset and width in bytes.
struct Field {
    const char    *pszName;
    unsigned short off;
    unsigned char  cb;
};

// Offset and size come from the structure itself, so the tables follow its layout; the null
// pointer is only an operand of sizeof and is never read.
#define FIELD(type, name) {#name, offsetof(type, name), sizeof(((type *)0)->name)}

constexpr Field kPibFields[] = {
    FIELD(PIB, pib_ulpid),  FIELD(PIB, pib_ulppid),   FIELD(PIB, pib_hmte),   FIELD(PIB, pib_pchcmd),
    FIELD(PIB, pib_pchenv), FIELD(PIB, pib_flstatus), FIELD(PIB, pib_ultype),
};

constexpr Field kLisFields[] = {
    FIELD(LINFOSEG, pidCurrent),    FIELD(LINFOSEG, pidParent),      FIELD(LINFOSEG, prtyCurrent),
    FIELD(LINFOSEG, tidCurrent),    FIELD(LINFOSEG, sgCurrent),      FIELD(LINFOSEG, rfProcStatus),
    FIELD(LINFOSEG, LIS_fillbyte1), FIELD(LINFOSEG, fForeground),    FIELD(LINFOSEG, typeProcess),
    FIELD(LINFOSEG, LIS_fillbyte2), FIELD(LINFOSEG, selEnvironment), FIELD(LINFOSEG, offCmdLine),
    FIELD(LINFOSEG, cbDataSegment), FIELD(LINFOSEG, cbStack),        FIELD(LINFOSEG, cbHeap),
    FIELD(LINFOSEG, hmod),          FIELD(LINFOSEG, selDS),          FIELD(LINFOSEG, LIS_PackSel),
    FIELD(LINFOSEG, LIS_PackShrSel), FIELD(LINFOSEG, LIS_PackPckSel),
};

// Every scalar field; the RAS major-code array is left out.
constexpr Field kGisFields[] = {
    FIELD(GINFOSEG, SIS_BigTime),    FIELD(GINFOSEG, SIS_MsCount),     FIELD(GINFOSEG, SIS_HrsTime),
    FIELD(GINFOSEG, SIS_MinTime),    FIELD(GINFOSEG, SIS_SecTime),     FIELD(GINFOSEG, SIS_HunTime),
    FIELD(GINFOSEG, SIS_TimeZone),   FIELD(GINFOSEG, SIS_ClkIntrvl),   FIELD(GINFOSEG, SIS_DayDate),
    FIELD(GINFOSEG, SIS_MonDate),    FIELD(GINFOSEG, SIS_YrsDate),     FIELD(GINFOSEG, SIS_DOWDate),
    FIELD(GINFOSEG, SIS_VerMajor),   FIELD(GINFOSEG, SIS_VerMinor),    FIELD(GINFOSEG, SIS_RevLettr),
    FIELD(GINFOSEG, SIS_CurScrnGrp), FIELD(GINFOSEG, SIS_MaxScrnGrp),  FIELD(GINFOSEG, SIS_HugeShfCnt),
    FIELD(GINFOSEG, SIS_ProtMdOnly), FIELD(GINFOSEG, SIS_FgndPID),     FIELD(GINFOSEG, SIS_Dynamic),
    FIELD(GINFOSEG, SIS_MaxWait),    FIELD(GINFOSEG, SIS_MinSlice),    FIELD(GINFOSEG, SIS_MaxSlice),
    FIELD(GINFOSEG, SIS_BootDrv),    FIELD(GINFOSEG, SIS_MaxVioWinSG), FIELD(GINFOSEG, SIS_MaxPresMgrSG),
    FIELD(GINFOSEG, SIS_SysLog),     FIELD(GINFOSEG, SIS_MMIOBase),    FIELD(GINFOSEG, SIS_MMIOAddr),
    FIELD(GINFOSEG, SIS_MaxVDMs),    FIELD(GINFOSEG, SIS_Reserved),
};

#undef FIELD

// Stops the build when a table gains or loses a field without its count being changed too.
static_assert(sizeof(kLisFields) / sizeof(kLisFields[0]) == 20);
static_assert(sizeof(kGisFields) / sizeof(kGisFields[0]) == 32);

// Values are widened without a sign: a 2-byte field holding -1 is logged as 0000ffff.
unsigned long fieldValue(const void *pvBlock, const Field &f)
{
    const unsigned char *p = static_cast<const unsigned char *>(pvBlock) + f.off;
    // Widths other than 1 and 2 are read as an unsigned long, so an array or a wider field doesn't
    // belong in the tables.
    switch (f.cb) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const unsigned short *>(p);
    default: return *reinterpret_cast<const unsigned long *>(p);
    }
}

// N is deduced from the table passed in. pszFormat must take the name as a string first and the
// value second.
template <size_t N>
void dumpFields(const void *pvBlock, const Field (&aFields)[N], const char *pszFormat)
{
    for (const Field &f : aFields)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "__libc_Back_fibDumpAll", pszFormat,
                      f.pszName, fieldValue(pvBlock, f));
}

}  // namespace

extern "C" {

int __libc_back_fibInit(int fForce)
{
    // The PIB pointer doubles as the mark that the work is done. A fork child starts with a copy
    // of the parent's pointer, so it needs a nonzero fForce to fetch its own blocks.
    if (fForce || !__libc_GpFIBPIB) {
        __libc_GpFIBGIS = os2GlobalInfo();
        __libc_GpFIBLIS = os2LocalInfo();
        PTIB pTib;
        PPIB pPib;
        {
            // The scope object lives for the DosGetInfoBlocks call alone. The call also hands out
            // the TIB pointer, which is not kept.
            corvx0::TibSelectorScope fs;
            DosGetInfoBlocks(&pTib, &pPib);
        }
        __libc_GpFIBPIB = pPib;
        __libc_Back_fibDumpAll();
    }
    return 0;
}

void __libc_Back_fibDumpAll(void)
{
    const char *pszFunction = __func__;
    // A block whose pointer is still null is skipped, so a dump before the first init logs
    // nothing.
    if (__libc_GpFIBPIB) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, pszFunction, "_gpfibPIB=%p\n",
                      __libc_GpFIBPIB);
        dumpFields(__libc_GpFIBPIB, kPibFields, "%-12s = %08lx\n");
    }
    if (__libc_GpFIBLIS) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, pszFunction, "__libc_GpFIBLIS = %p\n",
                      __libc_GpFIBLIS);
        dumpFields(__libc_GpFIBLIS, kLisFields, "%-14s = %08x\n");
    }
    if (__libc_GpFIBGIS) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, pszFunction, "__libc_GpFIBGIS=%p\n",
                      __libc_GpFIBGIS);
        dumpFields(__libc_GpFIBGIS, kGisFields, "%-18s = %08x\n");
    }
}

}  // extern "C"
