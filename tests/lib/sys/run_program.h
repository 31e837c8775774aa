// Runs a test program of the runtime as a child with an exact
// environment, capturing its standard output and error, and reads the log
// files it leaves in the scratch folder.
#pragma once

#include <dirent.h>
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

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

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
