// A runtime program that times its own rounds: started with DosExecPgm
// and its standard output on a pipe, it prints "us_per_round=" and a
// "failed=" word; the rounds' time becomes the iteration's manual time.
#pragma once

#include <benchmark/benchmark.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// args: the program's argument block; pszOk: the text a clean run
// prints; iBase: the base the microseconds are printed in.
inline void timeRuntimeRounds(benchmark::State &state, const char *pszProgram, const std::string &args,
                              const char *pszOk, int iBase)
{
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds)) {
            state.SkipWithError("pipe");
            return;
        }
        int saved = dup(1);
        dup2(fds[1], 1);
        RESULTCODES rc = {};
        char szFail[64];
        APIRET arc = DosExecPgm(szFail, sizeof(szFail), EXEC_SYNC, args.c_str(), nullptr, &rc, pszProgram);
        dup2(saved, 1);
        close(saved);
        close(fds[1]);
        char buf[256] = "";
        ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
        close(fds[0]);
        const char *p = n > 0 ? strstr(buf, "us_per_round=") : nullptr;
        if (arc != NO_ERROR || !p || !strstr(buf, pszOk)) {
            state.SkipWithError("the runtime program failed");
            return;
        }
        state.SetIterationTime(double(strtoul(p + 13, nullptr, iBase)) / 1e6);
    }
}
