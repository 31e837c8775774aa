// The spawn family: the program as given (v, l) or searched on the
// program path (p), with the process's environment or the caller's (e),
// arguments as a vector (v) or as the call's own list (l).
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <process.h>

#include "process/spawn_request.h"

using corvx0::ArgList;
using corvx0::spawnRequest;


namespace {

// Gives the spawn and exec calls their public forms, which differ only in what they pass to
// spawnRequest: mode, search flag and environment. The vector forms call it directly, while the
// list forms first gather their arguments in an ArgList and go through fromList. Both ways end in
// logged, which records the outcome under the public function's name and returns the result
// unchanged. The exec forms fix the mode at P_OVERLAY.
int logged(const char *pszFunction, int iMode, const char *pszName, int rc)
{
    // errno is read only for a failed call, as after a success it may still hold an older error.
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_PROCESS, pszFunction, "mode=%#x name=%s: ret %d (errno %d)\n",
                  iMode, pszName ? pszName : "<null>", rc, rc < 0 ? errno : 0);
    return rc;
}

// Without fEnv the environment passed on is null, for which spawnRequest takes environ.
int fromList(const char *pszFunction, int iMode, const char *pszName, const ArgList &args, bool fSearch, bool fEnv)
{
    // A null vector means ArgList got no heap memory for a long list, so nothing is started.
    if (!args.argv()) {
        errno = ENOMEM;
        return logged(pszFunction, iMode, pszName, -1);
    }
    return logged(pszFunction, iMode, pszName,
                  spawnRequest(iMode, pszName, args.argv(), fEnv ? args.envp() : nullptr, fSearch, false));
}

}  // namespace

int spawnve(int iMode, const char *pszName, char *const papszArgs[], char *const papszEnv[])
{
    return logged(__func__, iMode, pszName, spawnRequest(iMode, pszName, papszArgs, papszEnv, false, false));
}

int spawnv(int iMode, const char *pszName, char *const papszArgs[])
{
    return logged(__func__, iMode, pszName, spawnRequest(iMode, pszName, papszArgs, nullptr, false, false));
}

int spawnvpe(int iMode, const char *pszName, char *const papszArgs[], char *const papszEnv[])
{
    return logged(__func__, iMode, pszName, spawnRequest(iMode, pszName, papszArgs, papszEnv, true, false));
}

// The search in spawnRequest replaces the name by the path found, and its length limit applies to
// that path; the log line still shows the name as given.
int spawnvp(int iMode, const char *pszName, char *const papszArgs[])
{
    return logged(__func__, iMode, pszName, spawnRequest(iMode, pszName, papszArgs, nullptr, true, false));
}

// For the arguments "a", "b", NULL the vector is {"a", "b", NULL}. The terminating null pointer is
// required, since ArgList counts up to it.
int spawnl(int iMode, const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, false);
    // ArgList has copied the pointers by now, so the list can be closed before they are used. Its
    // constructor has consumed ap, which may not be read again.
    va_end(ap);
    return fromList(__func__, iMode, pszName, args, false, false);
}

int spawnle(int iMode, const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    // This flag and fromList's last one go together: the first reads the environment pointer
    // behind the NULL, the second passes it on. With only one set, the program would get the
    // process's environment.
    ArgList args(pszArg0, ap, true);
    va_end(ap);
    return fromList(__func__, iMode, pszName, args, false, true);
}

int spawnlp(int iMode, const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, false);
    va_end(ap);
    return fromList(__func__, iMode, pszName, args, true, false);
}

int spawnlpe(int iMode, const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, true);
    va_end(ap);
    return fromList(__func__, iMode, pszName, args, true, true);
}

// The exec family: the same with P_OVERLAY; back only when the start
// failed.
int execve(const char *pszName, char *const papszArgs[], char *const papszEnv[])
{
    return logged(__func__, P_OVERLAY, pszName, spawnRequest(P_OVERLAY, pszName, papszArgs, papszEnv, false, false));
}

int execv(const char *pszName, char *const papszArgs[])
{
    return logged(__func__, P_OVERLAY, pszName, spawnRequest(P_OVERLAY, pszName, papszArgs, nullptr, false, false));
}

int execvpe(const char *pszName, char *const papszArgs[], char *const papszEnv[])
{
    return logged(__func__, P_OVERLAY, pszName, spawnRequest(P_OVERLAY, pszName, papszArgs, papszEnv, true, false));
}

int execvp(const char *pszName, char *const papszArgs[])
{
    return logged(__func__, P_OVERLAY, pszName, spawnRequest(P_OVERLAY, pszName, papszArgs, nullptr, true, false));
}

int execl(const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, false);
    va_end(ap);
    return fromList(__func__, P_OVERLAY, pszName, args, false, false);
}

int execle(const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, true);
    va_end(ap);
    return fromList(__func__, P_OVERLAY, pszName, args, false, true);
}

int execlp(const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, false);
    va_end(ap);
    return fromList(__func__, P_OVERLAY, pszName, args, true, false);
}

int execlpe(const char *pszName, const char *pszArg0, ...)
{
    va_list ap;
    va_start(ap, pszArg0);
    ArgList args(pszArg0, ap, true);
    va_end(ap);
    return fromList(__func__, P_OVERLAY, pszName, args, true, true);
}
