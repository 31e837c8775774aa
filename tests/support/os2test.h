// Helpers of the host-side test drivers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace os2test {

inline std::string program(const char *name)
{
    return std::string(OS2_TEST_PROGRAMS) + "/" + name + ".exe";
}

inline std::string unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The value of "key=" in line-oriented output.
inline std::string field(const std::string &text, const std::string &key)
{
    size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// The hexadecimal value of "key=" (as the test programs' outKey writes
// it); all ones when the key is missing.
inline ULONG hexField(const std::string &text, const std::string &key)
{
    std::string v = field(text, key);
    return v.empty() ? ~0UL : ULONG(std::stoul(v, nullptr, 16));
}

// Standard output of the children started while it is active goes to a
// pipe that the test reads.
class StdoutCapture {
public:
    StdoutCapture()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
        fflush(stdout);
        saved_ = dup(1);
        dup2(fds_[1], 1);  // no close-on-exec on fd 1
    }
    // Stops redirecting; the children keep their copies.
    void release()
    {
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
            close(fds_[1]);
            fds_[1] = -1;
        }
    }
    // Reads until the marker shows up, the writers are gone, or a timeout.
    std::string readUntil(const std::string &marker, int timeoutMs = 20000)
    {
        release();
        while (marker.empty() || text_.find(marker) == std::string::npos) {
            pollfd p{fds_[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[4096];
            ssize_t n = read(fds_[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            text_.append(buf, size_t(n));
        }
        return text_;
    }
    std::string readAll() { return readUntil(""); }
    ~StdoutCapture()
    {
        release();
        close(fds_[0]);
    }

private:
    int fds_[2];
    int saved_ = -1;
    std::string text_;
};

// Children started while it is active read a pipe that stays open and
// silent, but for the bytes poke gives, until the holder goes.
class StdinHold {
public:
    StdinHold()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
        saved_ = dup(0);
        dup2(fds_[0], 0);
    }
    // Gives the children one byte to read.
    void poke() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
    ~StdinHold()
    {
        dup2(saved_, 0);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }

private:
    int fds_[2];
    int saved_;
};

// What a child test program left: its result codes, pid and both outputs.
struct ChildRun {
    RESULTCODES result{};
    PID pid = 0;
    std::string out;
    std::string err;
};

// Reads a descriptor to its end on a thread of its own.
class Drain {
public:
    explicit Drain(int fd) : thread_([this, fd] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0)
            text_.append(buf, size_t(n));
        close(fd);
    })
    {
    }
    std::string take()
    {
        thread_.join();
        return text_;
    }

private:
    std::string text_;
    std::thread thread_;
};

// Starts a test program with "name\0tail\0\0" and an environment block
// (null: this process's), captures its standard output and error, and
// waits for it.
inline ChildRun runChild(const char *name, const std::string &tail, const char *envBlock = nullptr)
{
    ChildRun r;
    std::string args = std::string(name) + '\0' + tail + '\0' + '\0';
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    fflush(stdout);
    fflush(stderr);
    int savedOut = fcntl(1, F_DUPFD_CLOEXEC, 0), savedErr = fcntl(2, F_DUPFD_CLOEXEC, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET started = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), envBlock, &rc, program(name).c_str());
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(outPipe[1]);
    close(errPipe[1]);
    Drain out(outPipe[0]), err(errPipe[0]);
    EXPECT_EQ(started, NO_ERROR) << fail;
    if (started == NO_ERROR) {
        r.pid = rc.codeTerminate;
        PID ended = 0;
        EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &r.result, &ended, r.pid), NO_ERROR);
    }
    r.out = out.take();
    r.err = err.take();
    return r;
}

// A program that ended by abort: its message first on handle 2, then the
// report of SIGABRT's default action, killed with the result 127.
inline void expectAborted(const ChildRun &r, const std::string &message)
{
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Killed by SIGABRT"), std::string::npos) << r.err;
    EXPECT_EQ(r.result.codeResult, 127u) << r.out << r.err;
}

// Starts a program asynchronously (result kept), with its output captured.
inline PID startProgram(const char *name, const std::string &args, StdoutCapture &cap, bool release = true)
{
    std::string exe = program(name);
    std::string block = exe + '\0' + args + '\0' + '\0';
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET r = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, block.data(), nullptr, &rc, exe.c_str());
    if (release)
        cap.release();
    EXPECT_EQ(r, NO_ERROR) << fail;
    return rc.codeTerminate;
}

inline RESULTCODES waitFor(PID pid)
{
    RESULTCODES rc{};
    PID ended;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, pid), NO_ERROR);
    return rc;
}

// In a forked child: runs argv[0] with these arguments, else ends with 126.
[[noreturn]] inline void execArguments(const std::vector<std::string> &argv)
{
    std::vector<char *> a;
    for (auto &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(126);
}

// A host command run to its end, both outputs in one text.
struct HostRun {
    int status = -1;
    std::string out;
    std::string setupFailure;  // why the child could not be set up; it did not run then
};

// Runs a host command line in a child that setup prepares first (it returns
// the reason of a failure, or an empty string).
inline HostRun runHostCommand(const std::vector<std::string> &argv,
                              const std::function<std::string()> &setup = [] { return std::string(); })
{
    HostRun r;
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        std::string why = setup();
        if (!why.empty()) {
            why = "setup: " + why;
            ssize_t ignored = write(1, why.data(), why.size());
            (void)ignored;
            _exit(77);
        }
        execArguments(argv);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        r.out.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 77 && r.out.rfind("setup: ", 0) == 0)
        r.setupFailure = r.out.substr(7);
    return r;
}

// A setup that gives the child a mount namespace of its own with a small
// file system (tmpfs of cbSize bytes) at folder, and points the platform's
// instance files there.
inline std::function<std::string()> onSmallFileSystem(const std::string &folder, unsigned long cbSize)
{
    return [folder, cbSize]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0)
            return std::string("no private mount namespace: ") + strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts not made private: ") + strerror(errno);
        mkdir(folder.c_str(), 0700);
        std::string options = "size=" + std::to_string(cbSize);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("no tmpfs mounted: ") + strerror(errno);
        setenv("OS2_INSTANCE_DIR", folder.c_str(), 1);
        return {};
    };
}

// What a program started from the host through os2run left: its standard
// output and os2run's exit status (-1 when a signal ended it).
struct Os2runResult {
    std::string out;
    int status;
};

// Runs a test program through os2run with host arguments, in the test's
// instance and with extra environment settings.
inline Os2runResult runThroughOs2run(const char *name, const std::vector<std::string> &args,
                                     const std::vector<std::pair<std::string, std::string>> &env = {})
{
    std::vector<std::string> argv{OS2_BIN_DIR "/os2run", program(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    HostRun h = runHostCommand(argv, [&env] {
        for (auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        int fd = open("/dev/null", O_WRONLY);  // standard error stays out of the output
        if (fd >= 0)
            dup2(fd, 2);
        return std::string();
    });
    return {h.out, WIFEXITED(h.status) ? WEXITSTATUS(h.status) : -1};
}

}  // namespace os2test
