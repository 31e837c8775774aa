// Runs a test program of the runtime as a child with an exact
// environment, capturing its standard output and error, and reads the log
// files it leaves in the scratch folder.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os2test.h"

namespace diag {

using os2test::ChildRun;

// Builds an environment block from "NAME=value" strings.
inline std::string environment(const std::vector<std::string> &vars)
{
    std::string block;
    for (const std::string &v : vars)
        block += v + '\0';
    if (vars.empty())
        block += '\0';
    return block + '\0';
}

// Starts the program with "name\0words\0\0" and the environment, and waits.
inline ChildRun run(const char *name, const std::string &words, const std::vector<std::string> &env)
{
    return os2test::runChild(name, words, environment(env).c_str());
}

// A run of the program that must end normally with the result 0.
inline ChildRun runClean(const char *name, const std::string &words, const std::vector<std::string> &env = {})
{
    ChildRun r = run(name, words, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r;
}

// -e as the unsigned word a program reports for a negative result.
inline unsigned long negated(unsigned long e)
{
    return static_cast<unsigned long>(-static_cast<long>(e));
}

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A child that reads its standard input from one pipe and writes its
// standard output to another, both the test's; started with the command
// tail and, when env is not empty, that environment.
class PipedChild {
public:
    PipedChild(const char *name, const std::string &tail, const std::vector<std::string> &env = {})
    {
        EXPECT_EQ(pipe2(in_, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out_, O_CLOEXEC), 0);
        std::string args = std::string(name) + '\0' + tail + '\0' + '\0';
        std::string envBlock = environment(env);
        int savedIn = fcntl(0, F_DUPFD_CLOEXEC, 0), savedOut = fcntl(1, F_DUPFD_CLOEXEC, 0);
        fflush(stdout);
        dup2(in_[0], 0);
        dup2(out_[1], 1);
        RESULTCODES rc{};
        char fail[64] = "";
        EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), env.empty() ? nullptr : envBlock.c_str(),
                             &rc, os2test::program(name).c_str()),
                  NO_ERROR)
            << fail;
        dup2(savedIn, 0);
        dup2(savedOut, 1);
        close(savedIn);
        close(savedOut);
        close(in_[0]);
        close(out_[1]);
        pid_ = rc.codeTerminate;
    }
    ~PipedChild()
    {
        close(in_[1]);
        close(out_[0]);
    }
    PipedChild(const PipedChild &) = delete;
    PipedChild &operator=(const PipedChild &) = delete;
    // What the child wrote until the marker appeared (or its output ended).
    std::string readUntil(const std::string &marker)
    {
        while (text_.find(marker) == std::string::npos) {
            pollfd p{out_[0], POLLIN, 0};
            char buf[512];
            ssize_t n = poll(&p, 1, 20000) > 0 ? read(out_[0], buf, sizeof(buf)) : 0;
            if (n <= 0)
                break;
            text_.append(buf, size_t(n));
        }
        return text_;
    }
    void poke() { EXPECT_EQ(write(in_[1], "x", 1), 1); }
    PID pid() const { return pid_; }

private:
    int in_[2], out_[2];
    PID pid_ = 0;
    std::string text_;
};

inline bool fileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The names in the current folder that match a pattern.
inline std::vector<std::string> filesMatching(const std::regex &pattern)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d))
            if (std::regex_match(e->d_name, pattern))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

inline std::string logName(PID pid)
{
    char name[32];
    snprintf(name, sizeof(name), "libc_%04lx.log", (unsigned long)pid);
    return name;
}

// One report line of a log, its columns taken apart.
struct LogLine {
    std::string ts, tid, depth, group, type, rest;
    std::string text;
};

// The report lines of a log (the header is skipped).
inline std::vector<LogLine> reportLines(const std::string &log)
{
    static const std::regex line("([0-9a-f]{8}) ([0-9a-f]{2,}) ([0-9a-f]{2,}) ([0-9a-f]{4,}) "
                                 "(Entr|Leav|ErrL|Mesg|ErrM|Asrt|Dump)(.*)");
    std::vector<LogLine> lines;
    std::istringstream in(log);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            lines.push_back({m[1], m[2], m[3], m[4], m[5], m[6], text});
    }
    return lines;
}

// The hex value of a "key=value" line of a program's output.
inline unsigned long number(const std::string &out, const std::string &key)
{
    std::string v = os2test::field(out, key);
    EXPECT_FALSE(v.empty()) << "no " << key << " in:\n" << out;
    return v.empty() ? ~0ul : std::stoul(v, nullptr, 16);
}

}  // namespace diag
