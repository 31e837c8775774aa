// Log instances: opening one (file, handle above the first ten, header),
// the default instance with its group table, and __libc_LogInit.
#include <errno.h>
#include <malloc.h>
#include <PellanLIBC/os2calls.h>

#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

constexpr ULONG kOpenActions = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;      // 0x12
constexpr ULONG kOpenMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT
                            | OPEN_FLAGS_SEQUENTIAL;                                           // 0x1A1
// The handle state bits a moved handle keeps: write-through, fail on
// error and no cache; it is then marked not inherited.
constexpr ULONG kKeptStateBits = OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NO_CACHE
                                 | OPEN_FLAGS_NOINHERIT;                                       // 0x7080
constexpr HFILE kFirstHandleKept = 10;
constexpr unsigned kDuplicates = 10;
constexpr size_t kNameSize = 260;

__libc_LOGGROUP gaDefaultGroups[__LIBC_LOG_GRP_COUNT] = {
    {1, "NOGROUP"},     {1, "PROCESS"},      {1, "HEAP"},         {1, "STREAM"},       {1, "IO"},
    {1, "STRING"},      {1, "LOCALE"},       {1, "REGEX"},        {1, "MATH"},         {1, "TIME"},
    {1, "BSD_DB"},      {1, "GLIBC_POSIX"},  {1, "THREAD"},       {1, "MUTEX"},        {1, "SIGNAL"},
    {1, "ENV"},         {1, "MMAN"},         {1, "future"},       {1, "BACK_THREAD"},  {1, "BACK_PROCESS"},
    {1, "BACK_SIGNAL"}, {1, "BACK_MMAN"},    {1, "BACK_LDR"},     {1, "BACK_FS"},      {1, "BACK_SPM"},
    {1, "FORK"},        {1, "BACK_IO"},      {1, "INITTERM"},     {1, "BACKEND"},      {1, "MISC"},
    {1, "BSD_GEN"},     {1, "GLIBC_MISC"},   {1, "SOCKET"},       {1, "TCPIP"},        {1, "ICONV"},
    {1, "DLFCN"},       {1, "PTHREAD"},      {1, "DOSEX"},
};
__libc_LOGGROUPS gDefaultGroups = {0, __LIBC_LOG_GRP_COUNT, gaDefaultGroups};

Instance gDefault;
Instance *gpDefault;
bool gfTriedOnce;

// What the open passes to the system, kept below the 512 MB line without
// the heap, which may be the caller of the log: on a stack that lies low
// (threads the library starts) the record is a local; on a high one (the
// main thread's host stack) it gets a page of its own for the open.
struct OpenArgs {
    char szName[kNameSize];
    HFILE hFile;
    ULONG ulAction;
    ULONG fState;
    HFILE ahDup[kDuplicates];
};

constexpr ULONG kLowLine = 0x20000000;

class LowOpenArgs {
public:
    LowOpenArgs()
    {
        if (reinterpret_cast<ULONG>(&local_) + sizeof(local_) <= kLowLine) {
            p_ = &local_;
            return;
        }
        PVOID pv = nullptr;
        if (DosAllocMem(&pv, sizeof(OpenArgs), PAG_READ | PAG_WRITE | PAG_COMMIT) == NO_ERROR)
            p_ = page_ = static_cast<OpenArgs *>(pv);
    }
    ~LowOpenArgs()
    {
        if (page_)
            DosFreeMem(page_);
    }
    LowOpenArgs(const LowOpenArgs &) = delete;
    LowOpenArgs &operator=(const LowOpenArgs &) = delete;

    OpenArgs *get() const { return p_; }

private:
    OpenArgs local_;
    OpenArgs *p_ = nullptr;
    OpenArgs *page_ = nullptr;
};

// Opens the file as a new, empty log.
APIRET openFile(OpenArgs &args, const char *pszFilename)
{
    size_t n = 0;
    while (n + 1 < sizeof(args.szName) && pszFilename[n]) {
        args.szName[n] = pszFilename[n];
        ++n;
    }
    args.szName[n] = '\0';
    args.ulAction = 0;
    return SafeDosOpen(args.szName, &args.hFile, &args.ulAction, 0, FILE_NORMAL, kOpenActions, kOpenMode, nullptr);
}

// Moves a handle below 10 to a number of 10 or above, out of the way of
// the handles programs expect to use; returns whether it moved.
bool moveAboveFirstTen(OpenArgs &args)
{
    HFILE &hFile = args.hFile;
    if (hFile >= kFirstHandleKept)
        return false;
    unsigned cDup = 0;
    while (cDup < kDuplicates) {
        args.ahDup[cDup] = DUP_NEW_HANDLE;
        if (SafeDosDupHandle(hFile, &args.ahDup[cDup]) != NO_ERROR)
            break;
        ++cDup;
    }
    if (!cDup)
        return false;
    DosClose(hFile);
    hFile = args.ahDup[cDup - 1];
    for (unsigned i = 0; i + 1 < cDup; ++i)
        DosClose(args.ahDup[i]);
    return true;
}

void writeText(Instance *pInst, const char *psz)
{
    size_t n = 0;
    while (psz[n])
        ++n;
    write(pInst, __LIBC_LOG_GRP_ALWAYS, psz, n, false);
}

void writeFormatted(Instance *pInst, const char *pszFormat, ...)
{
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n = vsnprintf(szLine, sizeof(szLine), pszFormat, args);
    va_end(args);
    write(pInst, __LIBC_LOG_GRP_ALWAYS, szLine, n, false);
}

void writeHeader(Instance *pInst)
{
    PTIB ptib = nullptr;
    PPIB ppib = nullptr;
    DosGetInfoBlocks(&ptib, &ppib);
    DATETIME dt = {};
    DosGetDateTime(&dt);
    writeFormatted(pInst,
                   "Opened log at %04d-%02d-%02d %02d:%02d:%02d.%02d\n"
                   "Process ID: %#x (%d) Parent PID: %#x (%d) Type: %d\n",
                   dt.year, dt.month, dt.day, dt.hours, dt.minutes, dt.seconds, dt.hundredths,
                   ppib->pib_ulpid, ppib->pib_ulpid, ppib->pib_ulppid, ppib->pib_ulppid, ppib->pib_ultype);

    char szName[kLineSize - 4];
    writeFormatted(pInst, "Exe hmte  : %#x (", ppib->pib_hmte);
    if (DosQueryModuleName(ppib->pib_hmte, sizeof(szName), szName) != NO_ERROR)
        szName[0] = '\0';
    writeText(pInst, szName);
    writeText(pInst, ")\n");

    const char *pszFirst = ppib->pib_pchcmd ? ppib->pib_pchcmd : "";
    const char *pszSecond = pszFirst;
    while (*pszSecond)
        ++pszSecond;
    ++pszSecond;
    writeFormatted(pInst, "First arg : %s\nSecond arg: ", pszFirst);
    writeText(pInst, ppib->pib_pchcmd ? pszSecond : "");
    writeText(pInst, "\n");

    ULONG ulDisk = 0;
    ULONG ulMap = 0;
    if (DosQueryCurrentDisk(&ulDisk, &ulMap) == NO_ERROR) {
        writeFormatted(pInst, "Cur dir   : %c:\\", int('A' + ulDisk - 1));
        ULONG cb = sizeof(szName);
        if (DosQueryCurrentDir(ulDisk, szName, &cb) != NO_ERROR)
            szName[0] = '\0';
        writeText(pInst, szName);
        writeText(pInst, "\n");
    }

    HMODULE hmod = 0;
    ULONG iObj = 0;
    ULONG offObj = 0;
    char szShort[kNameSize];
    if (DosQueryModFromEIP(&hmod, &iObj, sizeof(szShort), szShort, &offObj, ULONG(&openInstance)) != NO_ERROR) {
        hmod = 0;
        szShort[0] = '\0';
    }
    writeFormatted(pInst, "CRT Module: %s hmod=%#lx (", szShort, hmod);
    if (!hmod || DosQueryModuleName(hmod, sizeof(szName), szName) != NO_ERROR)
        szName[0] = '\0';
    writeText(pInst, szName);
    writeText(pInst, ")\n");
    writeFormatted(pInst, "__libc_logInit: addr %p iObj=%ld offObj=%#lx\n", (void *)&openInstance, iObj, offObj);

    writeText(pInst,
              "   Millsecond Timestamp.\n"
              "   |     Thread ID.\n"
              "   |     |  Call Nesting Level.\n"
              "   |     |  |   Log Group.\n"
              "   |     |  |   |    Message Type.\n"
              "   |     |  |   |    |    errno in hex (0xface if not available).\n"
              "   |     |  |   |    |    |      Function Name.\n"
              "   |     |  |   |    |    |      |       Millisconds In function (Optional).\n"
              "   v     v  v   v    v    v      v       v\n"
              "xxxxxxxx tt nn gggg dddd eeee function [(ms)]: message\n");
}

}  // namespace

Instance *openInstance(Instance *pInst, __libc_PLOGGROUPS pGroups, const char *pszFilename)
{
    pInst->hmtx = 0;
    pInst->hFile = 0;
    pInst->pGroups = pGroups;
    if (DosCreateMutexSem(nullptr, &pInst->hmtx, 0, FALSE) != NO_ERROR)
        return nullptr;
    LowOpenArgs low;
    OpenArgs *pArgs = low.get();
    if (!pArgs || openFile(*pArgs, pszFilename) != NO_ERROR) {
        DosCloseMutexSem(pInst->hmtx);
        pInst->hmtx = 0;
        return nullptr;
    }
    if (moveAboveFirstTen(*pArgs)) {
        pArgs->fState = 0;
        if (SafeDosQueryFHState(pArgs->hFile, &pArgs->fState) == NO_ERROR)
            DosSetFHState(pArgs->hFile, (pArgs->fState & kKeptStateBits) | OPEN_FLAGS_NOINHERIT);
    }
    pInst->hFile = pArgs->hFile;
    writeHeader(pInst);
    return pInst;
}

Instance *currentDefault()
{
    return gpDefault;
}

// Opens the default instance when LIBC_LOGGING is set and applies the
// variable to its groups.
static void openDefaultInstance()
{
    // Logging is for whoever asks for it: the file would record command
    // lines and environment values, and replace a file of the same name.
    PCSZ pszValue = nullptr;
    if (DosScanEnv("LIBC_LOGGING", &pszValue) != NO_ERROR)
        return;
    PTIB ptib = nullptr;
    PPIB ppib = nullptr;
    DosGetInfoBlocks(&ptib, &ppib);
    char szName[20];
    snprintf(szName, sizeof(szName), "libc_%04x.log", ppib->pib_ulpid);
    if (openInstance(&gDefault, &gDefaultGroups, szName))
        gpDefault = &gDefault;
    __libc_LogGroupInit(&gDefaultGroups, "LIBC_LOGGING");
}

Instance *defaultInstance()
{
    if (gpDefault)
        return gpDefault;
    // Once tried, a plain load answers: no locked exchange on every report.
    if (!__atomic_load_n(&gfTriedOnce, __ATOMIC_ACQUIRE) && !__atomic_exchange_n(&gfTriedOnce, true, __ATOMIC_ACQ_REL))
        openDefaultInstance();
    return gpDefault;
}

bool groupEnabled(const Instance *pInst, unsigned fGroupAndFlags)
{
    const __libc_LOGGROUPS *pGroups = pInst->pGroups;
    unsigned iGroup = fGroupAndFlags & 0xFFFF;
    return !pGroups || iGroup >= pGroups->cGroups || pGroups->paGroups[iGroup].fEnabled;
}

}  // namespace corvx0::log

using namespace corvx0::log;

extern "C" void *__libc_LogInit(unsigned fFlags, __libc_PLOGGROUPS pGroups, const char *pszFilenameFormat, ...)
{
    if (fFlags || !pszFilenameFormat
        || (pGroups && (!pGroups->paGroups || !pGroups->cGroups || pGroups->uBase > 0xFFFF))) {
        errno = EINVAL;
        return nullptr;
    }
    struct Block {
        Instance inst;
        char szName[kNameSize];
    };
    Block *p = static_cast<Block *>(_hmalloc(sizeof(Block)));
    if (!p) {
        errno = ENOMEM;
        return nullptr;
    }
    va_list args;
    va_start(args, pszFilenameFormat);
    vsnprintf(p->szName, sizeof(p->szName), pszFilenameFormat, args);
    va_end(args);
    if (!openInstance(&p->inst, pGroups, p->szName)) {
        free(p);
        errno = EACCES;
        return nullptr;
    }
    return &p->inst;
}
