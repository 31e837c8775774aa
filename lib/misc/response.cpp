// _response: each argument "@file" (not quoted, not expanded from a
// wildcard, not passed on by a parent) is replaced by the lines of that
// file, one argument per line; an argument whose file cannot be opened
// stays. What is read is not looked at for '@' again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "misc/arguments.h"

namespace {

constexpr int kVectorStep = 20;
// Lines are read in pieces of at most this many bytes less one.
constexpr int kLineBuffer = 8192;
constexpr unsigned kNotResponse = __QUARN_ARG_QUOTED | __QUARN_ARG_WILDCARD | __QUARN_ARG_PARENT1;

bool isResponseArgument(const char *pszArg)
{
    return pszArg[0] == '@' && !(corvx0::argumentFlags(pszArg) & kNotResponse);
}

[[noreturn]] void fail(const char *pszMessage)
{
    fputs(pszMessage, stderr);
    exit(255);
}

[[noreturn]] void outOfMemory()
{
    fail("Out of memory while reading response file\n");
}

void add(corvx0::ArgumentVector &args, char *pszArg)
{
    if (!pszArg || !args.add(pszArg))
        outOfMemory();
}

// The lines of the file as arguments.
void addLines(corvx0::ArgumentVector &args, FILE *pFile, char *pszLine)
{
    bool fContinued = false;    // the last piece was a line too long for the buffer
    while (fgets(pszLine, kLineBuffer, pFile)) {
        size_t cch = strlen(pszLine);
        bool fEnded = cch && pszLine[cch - 1] == '\n';
        if (fEnded)
            --cch;
        // The end of a line that filled the buffer exactly adds nothing.
        if (!(fContinued && fEnded && cch == 0))
            add(args, corvx0::newArgument(__QUARN_ARG_NONZERO | __QUARN_ARG_RESPONSE, pszLine, cch));
        fContinued = !fEnded;
    }
    if (ferror(pFile))
        fail("Cannot read response file\n");
}

}  // namespace

void _response(int *pargc, char ***pargv)
{
    char **argv = *pargv;
    const int argc = *pargc;
    int i = 1;
    while (i < argc && !isResponseArgument(argv[i]))
        ++i;
    if (i >= argc)
        return;

    char *pszLine = static_cast<char *>(malloc(kLineBuffer));
    if (!pszLine)
        outOfMemory();
    corvx0::ArgumentVector args(kVectorStep);
    add(args, argv[0]);
    for (i = 1; i < argc; ++i) {
        FILE *pFile = isResponseArgument(argv[i]) ? fopen(argv[i] + 1, "rt") : nullptr;
        if (!pFile) {
            add(args, argv[i]);
            continue;
        }
        addLines(args, pFile, pszLine);
        fclose(pFile);
    }
    free(pszLine);
    int cArgs = args.count();
    char **papszNew = args.release();
    if (!papszNew)
        outOfMemory();
    *pargc = cArgs;
    *pargv = papszNew;
}
