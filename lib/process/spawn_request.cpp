// The request of the spawn back end: the program's name in a buffer of its
// own, the environment and the arguments as blocks of strings, on the
// stack while they are small.
#include "process/spawn_request.h"

#include <errno.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/back_process.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

namespace corvx0 {

namespace {

// Turns a program name, argument vector and environment into the one request structure the spawn
// back end takes. spawnRequest resolves the name, measures both vectors, checks the limits, and
// only then copies the strings into a single buffer, environment first and arguments behind it.
// ArgList supplies the vector for variadic callers. The buffer is freed after the back end
// returns.
#define REQUEST_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_PROCESS, "_std_spawnve", __VA_ARGS__)

constexpr unsigned kNameMax = 255, kPath = 260, kStackBlocks = 4096, kBlockMax = 0xFFFF;

// cb is the bytes of all strings with their zero bytes, c the number of strings.
struct Sizes {
    size_t cb;
    size_t c;
};

// A null vector measures as empty, so papszArgs may be null.
Sizes measure(char *const *papsz)
{
    Sizes s = {0, 0};
    for (; papsz && papsz[s.c]; ++s.c)
        s.cb += strlen(papsz[s.c]) + 1;
    return s;
}

}  // namespace

// Two passes: the first counts on a copy of ap, the second stores from ap itself. A null pszArg0
// is an empty list, and nothing more is read as an argument.
ArgList::ArgList(const char *pszArg0, va_list ap, bool fEnv) : papsz_(apszLocal_)
{
    va_list apCount;
    va_copy(apCount, ap);
    unsigned c = pszArg0 ? 1 : 0;
    if (pszArg0)
        while (va_arg(apCount, const char *))
            ++c;
    va_end(apCount);
    // The NULL needs a slot too: 31 arguments fit the local array, 32 go to the heap. On failure
    // papsz_ is null, which argv() reports.
    if (c + 1 > kLocal && !(papsz_ = static_cast<char **>(malloc((c + 1) * sizeof(char *)))))
        return;
    papsz_[0] = const_cast<char *>(pszArg0);
    for (unsigned i = 1; i <= c; ++i)
        papsz_[i] = va_arg(ap, char *);     // the last is the NULL
    // Correct only after the loop has read past the terminating NULL.
    if (fEnv)
        papszEnv_ = va_arg(ap, char *const *);
}

ArgList::~ArgList()
{
    if (papsz_ != apszLocal_)
        free(papsz_);
}

int spawnRequest(int iMode, const char *pszName, char *const *papszArgs, char *const *papszEnv, bool fSearch,
                 bool fExecHeld)
{
    char szFound[kPath];
    if (fSearch && pszName) {
        if (_path2(pszName, ".exe", szFound, sizeof(szFound)))
            return -1;
        pszName = szFound;
    }
    if (!pszName) {
        errno = EINVAL;
        return -1;
    }
    size_t cchName = strlen(pszName);
    if (cchName > kNameMax) {
        REQUEST_LOG("ret -1 - name is too long, %d bytes: %s\n", int(cchName), pszName);
        errno = ENAMETOOLONG;
        return -1;
    }
    char szName[kNameMax + 1];
    memcpy(szName, pszName, cchName + 1);

    if (!papszEnv)
        papszEnv = environ;
    Sizes env = measure(papszEnv), args = measure(papszArgs);
    // The counts and sizes of the request are 16 bits wide.
    size_t cbEnv = env.cb + 1, cbArgs = args.cb + args.c;
    // cbArgs includes a flag byte per argument: "ls" and "-l" take 3 + 3 + 2 = 8 bytes. This check
    // is what keeps the casts to unsigned short below from cutting values off.
    if (cbEnv > kBlockMax || cbArgs > kBlockMax || env.c > kBlockMax || args.c > kBlockMax) {
        REQUEST_LOG("ret -1 - arguments (%u bytes) or environment (%u bytes) too big\n", unsigned(cbArgs),
                    unsigned(cbEnv));
        errno = E2BIG;
        return -1;
    }
    // One zero more behind the environment, so that an empty one still
    // ends in two.
    size_t cbBlocks = ((cbEnv + 1 + 15) & ~size_t(15)) + cbArgs;
    alignas(16) char achStack[kStackBlocks];
    char *pchBlocks = achStack;
    if (cbBlocks > sizeof(achStack) && !(pchBlocks = static_cast<char *>(malloc(cbBlocks)))) {
        errno = ENOMEM;
        return -1;
    }
    char *pchEnv = pchBlocks, *pch = pchEnv;
    // The vectors must not change between measuring and copying, since the buffer was sized from
    // the first pass.
    for (size_t i = 0; i < env.c; ++i) {
        size_t cb = strlen(papszEnv[i]) + 1;
        memcpy(pch, papszEnv[i], cb);
        pch += cb;
    }
    *pch++ = '\0';
    *pch = '\0';
    REQUEST_LOG("environment: %d bytes %d entries block=%p\n", int(cbEnv), int(env.c), static_cast<void *>(pchEnv));
    // Same rounding as in cbBlocks, and the two must stay equal: a cbEnv of 20 puts the arguments
    // at offset 32.
    char *pchArgs = pchBlocks + ((cbEnv + 1 + 15) & ~size_t(15));
    pch = pchArgs;
    for (size_t i = 0; i < args.c; ++i) {
        size_t cb = strlen(papszArgs[i]) + 1;
        *pch++ = char(0x80);
        memcpy(pch, papszArgs[i], cb);
        pch += cb;
    }
    REQUEST_LOG("arguments: %d bytes %d entries block=%p\n", int(cbArgs), int(args.c), static_cast<void *>(pchArgs));

    _new_proc np = {};
    np.arg_off = pchArgs;
    np.env_off = pchEnv;
    np.fname_off = szName;
    np.arg_count = static_cast<unsigned short>(args.c);
    np.arg_size = static_cast<unsigned short>(cbArgs);
    np.env_count = static_cast<unsigned short>(env.c);
    np.env_size = static_cast<unsigned short>(cbEnv);
    np.mode = unsigned(iMode);
    int rc = fExecHeld ? __libc_back_processSpawnExecHeld(&np) : __spawnve(&np);
    if (pchBlocks != achStack) {
        // Freeing the buffer may change errno, which the caller needs from the back end.
        int iErrno = errno;
        free(pchBlocks);
        errno = iErrno;
    }
    return rc;
}

}  // namespace corvx0
