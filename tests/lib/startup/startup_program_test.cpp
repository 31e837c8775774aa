// The C runtime reference count of a program of the runtime, as the log of
// its process records it.
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os2test.h"

namespace {

// Runs the program through os2run in a machine instance of its own, with
// LIBC_LOGGING set, and returns its standard output.
std::string runInInstance(const std::string &key, const char *logging)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Instance keys are short: one of this test process and this case.
    std::string instance = "su" + std::to_string(getpid()) + "-" + key;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        setenv("OS2_INSTANCE", instance.c_str(), 1);
        setenv("LIBC_LOGGING", logging, 1);
        std::string exe = os2test::program("crt_refs");
        execl(OS2_BIN_DIR "/os2run", "os2run", exe.c_str(), static_cast<char *>(nullptr));
        _exit(126);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::string shm = "/dev/shm/os2-" + std::to_string(getuid()) + "-" + instance;
    unlink(shm.c_str());
    return text;
}

}  // namespace

TEST(StartupProgram, CrtTermRunsTheExitListOnceAndLogsTheExtraCall)
{
    std::string out = runInInstance("crt", "ALL");
    EXPECT_NE(out.find("done\n"), std::string::npos) << out;
    // The log of the only process of that instance.
    std::string log;
    for (int pid = 1; pid < 16 && log.empty(); ++pid) {
        char name[32];
        snprintf(name, sizeof(name), "libc_%04x.log", pid);
        std::ifstream f(name);
        std::stringstream s;
        s << f.rdbuf();
        log = s.str();
    }
    ASSERT_FALSE(log.empty()) << "no log file";
    size_t terms = 0;
    for (size_t pos = 0; (pos = log.find("__ctordtorTerm1", pos)) != std::string::npos; ++pos)
        ++terms;
    EXPECT_EQ(terms, 1u) << log;
    EXPECT_NE(log.find("cRefs=-1"), std::string::npos) << log;
}
