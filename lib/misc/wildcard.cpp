// _wildcard: each argument with '?' or '*' that was not quoted, read from
// a response file or passed on by the parent is replaced by the names it
// matches, in the order of the directory search; one that matches nothing
// stays.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "misc/arguments.h"
#include "misc/wildcard_matches.h"

namespace {

constexpr int kVectorStep = 20;
constexpr unsigned kNotWildcard =
    __QUARN_ARG_QUOTED | __QUARN_ARG_RESPONSE | __QUARN_ARG_PARENT1 | __QUARN_ARG_PARENT2;

bool isWildcardArgument(const char *pszArg)
{
    return strpbrk(pszArg, "?*") && !(corvx0::argumentFlags(pszArg) & kNotWildcard);
}

[[noreturn]] void outOfMemory()
{
    fputs("Out of memory while expanding wildcards\n", stderr);
    exit(255);
}

void add(corvx0::ArgumentVector &args, char *pszArg)
{
    if (!pszArg || !args.add(pszArg))
        outOfMemory();
}

}  // namespace

void _wildcard(int *pargc, char ***pargv)
{
    _rfnlwr();
    char **argv = *pargv;
    const int argc = *pargc;
    int i = 1;
    while (i < argc && !isWildcardArgument(argv[i]))
        ++i;
    if (i >= argc) {
        _rfnlwr();
        return;
    }
    corvx0::ArgumentVector args(kVectorStep);
    add(args, argv[0]);
    for (i = 1; i < argc; ++i) {
        int cMatches = 0;
        if (isWildcardArgument(argv[i])) {
            cMatches = corvx0::forEachWildcardMatch(argv[i], [&](char *pszPath, size_t cchPath) {
                char *pszArg = corvx0::newArgument(__QUARN_ARG_NONZERO | __QUARN_ARG_WILDCARD, pszPath, cchPath);
                free(pszPath);
                add(args, pszArg);
                return true;
            });
            if (cMatches < 0)
                outOfMemory();
        }
        if (!cMatches)
            add(args, argv[i]);
    }
    int cArgs = args.count();
    char **papszNew = args.release();
    if (!papszNew)
        outOfMemory();
    *pargc = cArgs;
    *pargv = papszNew;
    _rfnlwr();
}
