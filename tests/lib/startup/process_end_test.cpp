// The end of a process in each way it can end. A normal end (main returns,
// exit, DosExit with EXIT_PROCESS, the end of thread 1) runs the
// termination of every module once, newest module first; _exit and a kill
// from another process run none. At every end the platform gives up what
// the process held: a named mutex it owned is at once another process's
// with ERROR_SEM_OWNER_DIED.
#include <gtest/gtest.h>
#include <os2.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os2test.h"

namespace {

struct Way {
    const char *mode;
    ULONG result;
    ULONG termCode;
    bool moduleTermination;
    bool runtimeExitSet;  // the runtime's exit set ran: at the last _CRT_term, or at the library's end
};

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string readLog(PID pid)
{
    char name[32];
    snprintf(name, sizeof(name), "libc_%04x.log", unsigned(pid));
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(ProcessEnd, NormalEndsRunTheModulesTerminationOnceAndOthersNone)
{
    const Way ways[] = {
        {"return", 5, TC_EXIT, true, true},        {"exit", 6, TC_EXIT, true, true},
        {"dosexit", 7, TC_EXIT, true, true},       {"thread", 8, TC_EXIT, true, true},
        {"underscore", 9, TC_EXIT, false, false},  {"killed", 127, TC_EXIT, true, true},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.mode);
        HMTX hmtx = 0;
        HEV hevReady = 0;
        ASSERT_EQ(DosCreateMutexSem("\\SEM32\\ENDWAYS", &hmtx, 0, FALSE), NO_ERROR);
        ASSERT_EQ(DosCreateEventSem("\\SEM32\\ENDWAYS.READY", &hevReady, 0, FALSE), NO_ERROR);

        std::string args = std::string("end_ways") + '\0' + w.mode + '\0' + '\0';
        static const char env[] = "LIBC_LOGGING=-ALL+INITTERM\0";
        RESULTCODES rc{};
        char fail[64] = "";
        ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), env, &rc,
                             os2test::program("end_ways").c_str()),
                  NO_ERROR)
            << fail;
        PID pid = rc.codeTerminate;
        if (!strcmp(w.mode, "killed")) {  // arrives as SIGTERM, whose default ends by DosExit(127)
            ASSERT_EQ(DosWaitEventSem(hevReady, 60000), NO_ERROR);
            EXPECT_EQ(DosKillProcess(DKP_PROCESS, pid), NO_ERROR);
        }
        PID ended = 0;
        ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, pid), NO_ERROR);
        EXPECT_EQ(rc.codeTerminate, w.termCode);
        EXPECT_EQ(rc.codeResult, w.result);
        EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN), ERROR_SEM_OWNER_DIED);

        std::string log = readLog(pid);
        ASSERT_NE(log.find("Opened log at "), std::string::npos);
        size_t moduleEnd = log.find("end_module: module ends");
        size_t libraryEnd = log.find("__libc_Back_termDll: fFlag=0x1");
        EXPECT_EQ(count(log, "end_module: module ends"), w.moduleTermination ? 1u : 0u) << log;
        EXPECT_EQ(count(log, "__libc_Back_termDll: fFlag=0x1"), w.moduleTermination ? 1u : 0u) << log;
        if (w.moduleTermination)
            EXPECT_LT(moduleEnd, libraryEnd) << "the module that came later ends first\n" << log;
        EXPECT_EQ(count(log, "(cRefs=0)") + count(log, "__libc_CrtTermAtModuleEnd: cRefs="),
                  w.runtimeExitSet ? 1u : 0u)
            << log;

        DosCloseEventSem(hevReady);
        DosReleaseMutexSem(hmtx);
        DosCloseMutexSem(hmtx);
    }
}
