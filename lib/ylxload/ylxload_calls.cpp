// The preloader client's front ends: a program found along the path and
// made absolute, the running program, a number of minutes from the
// environment, unload, stop, connect and disconnect.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ylxload.h>

namespace {

// Each front end ends in _ylxload_request; those that name a program first resolve it to an
// absolute path, and a failed step returns -1 before any request is made.
constexpr size_t kPath = 260;

}  // namespace

extern "C" {

int _ylxload_prog(const char *pszName, int cSeconds)
{
    if (cSeconds < -1)
        return -1;
    char szFound[kPath], szAbs[kPath];
    if (_path2(pszName, ".exe", szFound, sizeof(szFound)) != 0 || _abspath(szAbs, szFound, sizeof(szAbs)) != 0)
        return -1;
    return _ylxload_request(_YLXLOAD_LOAD, szAbs, cSeconds);
}

int _ylxload_this(int cSeconds)
{
    char szSelf[kPath];
    if (_execname(szSelf, sizeof(szSelf)) != 0)
        return -1;
    return _ylxload_prog(szSelf, cSeconds);
}

int _ylxload_env(const char *pszEnvName)
{
    const char *pszValue = getenv(pszEnvName);
    if (!pszValue)
        return -1;
    char *pszEnd;
    // strtol sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    long cMinutes = strtol(pszValue, &pszEnd, 0);
    // The whole value must be one positive number, so "5x" and "0" fail; at most 35791394 minutes
    // pass, as their 2147483640 seconds still fit an int.
    if (errno || pszEnd == pszValue || *pszEnd || cMinutes <= 0 || cMinutes > 0x7FFFFFFF / 60)
        return -1;
    return _ylxload_this(int(cMinutes * 60));
}

int _ylxload_unload(const char *pszName, int fWait)
{
    // Leaves room for the ".exe" added below: without an extension, 255 characters pass and 256
    // fail.
    if (!pszName || strlen(pszName) >= kPath || (!_getext(pszName) && strlen(pszName) + 4 >= kPath))
        return -1;
    char szName[kPath], szFound[kPath], szAbs[kPath];
    strcpy(szName, pszName);
    _defext(szName, "exe");
    if (_path(szFound, szName) != 0 || _abspath(szAbs, szFound, sizeof(szAbs)) != 0)
        return -1;
    return _ylxload_request(fWait ? _YLXLOAD_UNLOAD_WAIT : _YLXLOAD_UNLOAD, szAbs, 0);
}

int _ylxload_stop(int fWait)
{
    return _ylxload_request(fWait ? _YLXLOAD_STOP_WAIT : _YLXLOAD_STOP, nullptr, 0);
}

int _ylxload_connect(void)
{
    return _ylxload_request(_YLXLOAD_CONNECT, nullptr, 0);
}

// Closes the pipe however many connects hold it; with none, returns -1.
int _ylxload_disconnect(void)
{
    return _ylxload_request(_YLXLOAD_DISCONNECT, nullptr, 0);
}

}  // extern "C"
