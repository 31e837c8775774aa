// Makes the log calls a scenario names (the first word of the argument
// tail) and reports on standard output what the test cannot read from the
// log file:
//   trace     entry, leave, message, error, dump and raw lines, depth rules,
//             cut lines and bad pointers, in the default instance
//   groups    one message in every group 0 to 39 and in group 0xFFFF
//   handles   the log's handle, the open handles from 3 up with their
//             state, and the handles a child started then has (list)
//   instance  an explicit instance and __libc_LogInit's refusals
//   threads   four threads writing 500 messages each at once
//   lostmutex messages after the log's mutex was closed under it, and
//             after a thread that held it ended
//   silent    one message (with LIBC_LOGGING unset no file may appear)
#include <errno.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/logging.h>

#include "../../../platform/programs/mem_args.h"

extern "C" int __libc_logForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);

namespace {

// A committed page followed by a decommitted one; the test's "unmapped"
// memory begins at the second page.
char *pageBeforeHole()
{
    PVOID p = nullptr;
    if (DosAllocMem(&p, 0x2000, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
        return nullptr;
    DosSetMem(static_cast<char *>(p) + 0x1000, 0x1000, PAG_DECOMMIT);
    return static_cast<char *>(p);
}

void outNumber(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

void trace()
{
    errno = 0x1d;  // gives the thread its block; the lines show the value
    unsigned ts = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_FS, "outer", "a=%d\n", 1);
    unsigned ts2 = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_FORK, "inner", "b=%s", "x");
    __libc_LogMsg(ts2, nullptr, __LIBC_LOG_GRP_FORK, "inner", "msg %x\n", 0xab);
    __libc_LogLeave(ts2, nullptr, __LIBC_LOG_GRP_FORK, "inner", "ret %d\n", 0);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_FS, "outer", "no time\n");
    __libc_LogError(ts, nullptr, __LIBC_LOG_GRP_BACK_FS, "outer", "file.c", 42, "bad %d\n", 5);
    __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_FS, "outer", "file.c", 43, "worse\n");
    __libc_LogErrorLeave(ts, nullptr, __LIBC_LOG_GRP_BACK_FS, "outer", "file.c", 44, "failed\n");
    __libc_LogLeave(ts, nullptr, __LIBC_LOG_GRP_BACK_FS, "unmatched", "x\n");

    char *hole = pageBeforeHole();
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "lowptr", "s=%s|\n", (const char *)0x1234);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "badptr", "s=%s|\n", hole + 0x1000);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "badfmt", hole + 0x1000);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "after", "still here\n");

    static char longText[700];
    for (unsigned i = 0; i + 1 < sizeof(longText); ++i)
        longText[i] = char('a' + i % 26);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "long", "%s", longText);
    __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "longfile", longText, 1, "short\n");

    static const unsigned char data[20] = {0x00, 0x01, 0x30, 0x41, 0x7f, 0x80, 0xff, 0x20, 0x39,
                                           0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                           0x6a, 0x2e};
    __libc_LogDumpHex(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "dump", data, sizeof(data), "data\n");
    outNumber("data", ULONG(data));
    __libc_LogRaw(nullptr, __LIBC_LOG_GRP_MISC, "raw text\n", 3);
    __libc_LogRaw(nullptr, __LIBC_LOG_GRP_MISC, "\n", 10);
    out("done\n");
}

void groups()
{
    for (unsigned g = 0; g < 40; ++g)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, g, "group", "%d\n", g);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ALWAYS, "group", "always\n");
    out("done\n");
}

void listHandles(const char *pszLabel)
{
    for (HFILE h = 3; h < 64; ++h) {
        ULONG state;
        if (DosQueryFHState(h, &state) == NO_ERROR) {
            out(pszLabel);
            out(" ");
            outHex(h);
            out(" ");
            outHex(state);
            out("\n");
        }
    }
}

ULONG gLogHandle;

int recordInstance(__LIBC_PFORKHANDLE, int (*)(__LIBC_PFORKHANDLE, void *, size_t), void *pvArg, size_t)
{
    gLogHandle = static_cast<ULONG *>(pvArg)[1];
    return 0;
}

// The open handles, the log's among them, and those a child sees.
void handles()
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "handles", "open\n");
    listHandles("open");
    // The fork callback hands over the instance, and with it the handle.
    __LIBC_FORKHANDLE fh = {};
    fh.pfnInvoke = recordInstance;
    __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT);
    outNumber("log", gLogHandle);

    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    static char szExe[260];
    DosQueryModuleName(ppib->pib_hmte, sizeof(szExe), szExe);
    RESULTCODES rc;
    DosExecPgm(nullptr, 0, EXEC_SYNC, "log_calls\0list\0", "OTHER=1\0", &rc, szExe);
    out("done\n");
}

void instance()
{
    void *p = __libc_LogInit(0, nullptr, "explicit_%x.log", 0xab);
    outNumber("opened", p != nullptr);
    errno = 0;  // gives the thread its block: an explicit instance still counts no depth
    unsigned ts = __libc_LogEnter(p, 7, "explicit", "one\n");
    __libc_LogLeave(ts, p, 7, "explicit", "two\n");

    static __libc_LOGGROUP aGroups[2] = {{1, "ON"}, {0, "OFF"}};
    static __libc_LOGGROUPS table = {0, 2, aGroups};
    void *q = __libc_LogInit(0, &table, "groups.log");
    __libc_LogMsg(__LIBC_LOG_NO_TS, q, 0, "g", "on\n");
    __libc_LogMsg(__LIBC_LOG_NO_TS, q, 1, "g", "off\n");
    __libc_LogMsg(__LIBC_LOG_NO_TS, q, 2, "g", "beyond\n");

    errno = 0;
    outNumber("flags", ULONG(__libc_LogInit(1, nullptr, "x.log") == nullptr) << 8 | ULONG(errno));
    errno = 0;
    outNumber("noformat", ULONG(__libc_LogInit(0, nullptr, nullptr) == nullptr) << 8 | ULONG(errno));
    static __libc_LOGGROUPS empty = {0, 0, aGroups};
    errno = 0;
    outNumber("nogroups", ULONG(__libc_LogInit(0, &empty, "x.log") == nullptr) << 8 | ULONG(errno));
    static __libc_LOGGROUPS high = {0x10000, 2, aGroups};
    errno = 0;
    outNumber("highbase", ULONG(__libc_LogInit(0, &high, "x.log") == nullptr) << 8 | ULONG(errno));
    errno = 0;
    outNumber("nodir", ULONG(__libc_LogInit(0, nullptr, "no-such-dir/x.log") == nullptr) << 8 | ULONG(errno));
    out("done\n");
}

constexpr ULONG kThreads = 4;
constexpr ULONG kLinesPerThread = 500;

void APIENTRY writeLines(ULONG ulThread)
{
    for (ULONG i = 0; i < kLinesPerThread; ++i)
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, "writer",
                      "thread %d line %d of a message long enough to be written in pieces if it were not whole\n",
                      ulThread, i);
}

void threads()
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, "writer", "start\n");
    TID atid[kThreads];
    for (ULONG i = 0; i < kThreads; ++i)
        DosCreateThread(&atid[i], writeLines, i, CREATE_READY | STACK_COMMITTED, 0x10000);
    for (ULONG i = 0; i < kThreads; ++i)
        DosWaitThread(&atid[i], DCWW_WAIT);
    out("done\n");
}

ULONG gLogMutex;

int recordMutex(__LIBC_PFORKHANDLE, int (*)(__LIBC_PFORKHANDLE, void *, size_t), void *pvArg, size_t)
{
    gLogMutex = static_cast<ULONG *>(pvArg)[0];
    return 0;
}

ULONG logMutex()
{
    __LIBC_FORKHANDLE fh = {};
    fh.pfnInvoke = recordMutex;
    __libc_logForkParent(&fh, __LIBC_FORK_OP_EXEC_PARENT);
    return gLogMutex;
}

void APIENTRY takeAndEnd(ULONG hmtx)
{
    DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
    DosExit(EXIT_THREAD, 0);
}

void lostMutex()
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "lost", "first\n");
    ULONG hmtx = logMutex();
    outNumber("closed_rc", DosCloseMutexSem(hmtx));
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "lost", "after close\n");
    ULONG hmtxNew = logMutex();
    outNumber("replaced_request", DosRequestMutexSem(hmtxNew, SEM_IMMEDIATE_RETURN));
    DosReleaseMutexSem(hmtxNew);

    TID tid;
    DosCreateThread(&tid, takeAndEnd, hmtxNew, CREATE_READY | STACK_COMMITTED, 0x10000);
    DosWaitThread(&tid, DCWW_WAIT);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "lost", "after owner died\n");
    ULONG hmtxThird = logMutex();
    outNumber("third_request", DosRequestMutexSem(hmtxThird, SEM_IMMEDIATE_RETURN));
    DosReleaseMutexSem(hmtxThird);
    out("done\n");
}

}  // namespace

int main()
{
    char mode[16];
    argWord(0, mode, sizeof(mode));
    if (sameText(mode, "trace"))
        trace();
    else if (sameText(mode, "groups"))
        groups();
    else if (sameText(mode, "handles"))
        handles();
    else if (sameText(mode, "list"))
        listHandles("child");
    else if (sameText(mode, "threads"))
        threads();
    else if (sameText(mode, "lostmutex"))
        lostMutex();
    else if (sameText(mode, "instance"))
        instance();
    else if (sameText(mode, "silent"))
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, "silent", "nobody reads this\n");
    else
        return 1;
    return 0;
}
