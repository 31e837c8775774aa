// _envargs: the arguments an environment variable holds, split by the
// command-line rules, inserted after argv[0]. Nothing changes when the
// variable is unset or empty, or when memory runs out.
#include <stdlib.h>
#include <string.h>

#include "misc/arguments.h"

namespace {

constexpr int kVectorStep = 20;

}  // namespace

void _envargs(int *pargc, char ***pargv, const char *pszName)
{
    const char *pszValue = getenv(pszName);
    if (!pszValue || !*pszValue)
        return;
    char *pszCopy = strdup(pszValue);
    if (!pszCopy)
        return;
    int cEnv = 0;
    char **papszEnv = _splitargs(pszCopy, &cEnv);
    if (papszEnv && cEnv > 0) {
        corvx0::ArgumentVector args(kVectorStep);
        char **argv = *pargv;
        bool fOk = args.add(argv[0]);
        int cAdded = 0;
        for (int i = 0; fOk && i < cEnv; ++i) {
            char *pszArg = corvx0::newArgument(__QUARN_ARG_NONZERO | __QUARN_ARG_ENV, papszEnv[i],
                                               strlen(papszEnv[i]));
            fOk = pszArg && args.add(pszArg);
            if (fOk)
                ++cAdded;
            else if (pszArg)
                corvx0::freeArgument(pszArg);
        }
        for (int i = 1; fOk && i < *pargc; ++i)
            fOk = args.add(argv[i]);
        char **papszNew = fOk ? args.release() : nullptr;    // a failed release keeps the entries
        if (papszNew) {
            *pargv = papszNew;
            *pargc += cEnv;
        } else {
            for (int i = 1; i <= cAdded; ++i)
                corvx0::freeArgument(args.entries()[i]);
        }
    }
    free(papszEnv);
    free(pszCopy);
}
