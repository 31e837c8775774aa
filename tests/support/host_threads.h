// What the host tells of a process's threads and signals: for test drivers
// that must act only once another thread or process has reached a point,
// however loaded the machine.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace os2test {

// The host threads of process `pid`.
inline std::vector<pid_t> hostThreads(pid_t pid)
{
    std::vector<pid_t> tids;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                tids.push_back(pid_t(atoi(e->d_name)));
        closedir(d);
    }
    return tids;
}

// The state letter of host thread `tid` of process `pid` ('R', 'S', 'D',
// ...); 0 once it has gone.
inline char hostThreadState(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold blanks and parentheses: the state follows the last ')'.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Whether every host thread of process `pid` sleeps in a wait.
inline bool hostThreadsAsleep(pid_t pid)
{
    std::vector<pid_t> tids = hostThreads(pid);
    for (pid_t tid : tids)
        if (hostThreadState(pid, tid) != 'S')
            return false;
    return !tids.empty();
}

// The host signals pending for process `pid` or one of its threads, bit
// n - 1 for signal n.
inline uint64_t hostPendingSignals(pid_t pid)
{
    auto pendingIn = [](const std::string &status, const char *key) -> uint64_t {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0)
                return std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        return 0;
    };
    std::string proc = "/proc/" + std::to_string(pid);
    uint64_t mask = pendingIn(proc + "/status", "ShdPnd:");
    for (pid_t tid : hostThreads(pid))
        mask |= pendingIn(proc + "/task/" + std::to_string(tid) + "/status", "SigPnd:");
    return mask;
}

// Whether the host signals sent to process `pid` have been taken and dealt
// with: none is pending, and every thread sleeps again.
inline bool hostSignalsTaken(pid_t pid)
{
    return hostPendingSignals(pid) == 0 && hostThreadsAsleep(pid);
}

// Polls until the condition holds; false if it still does not after `msLimit`.
inline bool waitUntil(const std::function<bool()> &cond, int msLimit = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLimit);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace os2test
