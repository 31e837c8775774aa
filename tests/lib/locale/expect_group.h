// Runs one group of checks of a locale test program in a process of its
// own: a failed check prints its line, the exit status counts them.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

inline void expectGroup(const char *program, const char *word, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run(program, word, env);
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
