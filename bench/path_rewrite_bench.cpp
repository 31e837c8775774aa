// __libc_PathRewrite of a path of six components: without a rule, and
// under a "/@unixroot" directory rule (a partial rewrite into a buffer).
// There is no host counterpart; the figures are nanoseconds per call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "corvx0_files.h"

namespace {

const PathRewrite kRule = {0x12, "/@unixroot", 10, "C:/usr/root", 11, {}};

void rewrite(benchmark::State &state, const char *pszPath)
{
    static bool fAdded = __libc_PathRewriteAdd(&kRule, 1) == 0;
    benchmark::DoNotOptimize(fAdded);
    char szBuf[260];
    for (auto _ : state)
        benchmark::DoNotOptimize(__libc_PathRewrite(pszPath, szBuf, sizeof(szBuf)));
}

}  // namespace

BENCHMARK_CAPTURE(rewrite, no_rule, "/usr/local/share/doc/pkg/README")->Repetitions(3);
BENCHMARK_CAPTURE(rewrite, under_unixroot, "/@unixroot/local/share/doc/pkg/README")->Repetitions(3);
BENCHMARK_MAIN();
