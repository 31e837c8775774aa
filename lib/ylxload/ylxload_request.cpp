// The preloader client's connection and requests. Client and server talk
// over the named pipe "/pipe/ylx/ylxload" in records of 268 bytes: a code,
// a number of seconds and a program path. A load starts the server when
// none runs, from a path resolved here: the folder of the library, then
// the absolute folders of PATH, never the current directory.
#include <errno.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <os2/module.h>
#include <os2/process.h>
#include <os2/thread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/ylxload.h>
#include <PellanLIBC/os2calls.h>

namespace {

constexpr char kPipe[] = "/pipe/ylx/ylxload";
constexpr char kServer[] = "ylxload.exe";
constexpr unsigned kAttempts = 30;
constexpr ULONG kWaitMs = 1000;
constexpr ULONG kOpenMode = 0x92;  // read-write, deny read and write, not inherited
constexpr size_t kPath = 260;

struct Record {
    unsigned uCode;
    int cSeconds;
    char szPath[kPath];
};
static_assert(sizeof(Record) == 268);

// The connection of the process: the pipe and how many connects hold it.
HFILE ghPipe;
unsigned gcConnects;

enum class Connect { Connected, NoServer, Failed };

void dropConnection()
{
    DosClose(ghPipe);
    gcConnects = 0;
}

bool isAbsolute(const char *psz, size_t cch)
{
    if (cch >= 3 && psz[1] == ':' && (psz[2] == '/' || psz[2] == '\\'))
        return true;
    return cch >= 1 && (psz[0] == '/' || psz[0] == '\\');
}

bool isProgramFile(const char *pszPath)
{
    struct stat st;
    return stat(pszPath, &st) == 0 && S_ISREG(st.st_mode);
}

// dir + '\' + the server's name into pszPath, when it fits and is a file.
bool serverIn(char *pszPath, const char *pchDir, size_t cchDir)
{
    if (cchDir + 1 + sizeof(kServer) > kPath)
        return false;
    memcpy(pszPath, pchDir, cchDir);
    size_t cch = cchDir;
    if (cch && pszPath[cch - 1] != '/' && pszPath[cch - 1] != '\\')
        pszPath[cch++] = '\\';
    memcpy(pszPath + cch, kServer, sizeof(kServer));
    return isProgramFile(pszPath);
}

// Where the server program is: beside the library, else along PATH's
// absolute folders.
bool findServer(char *pszPath)
{
    HMODULE hmod = 0;
    ULONG iObj = 0, offObj = 0;
    char szModule[kPath];
    if (DosQueryModFromEIP(&hmod, &iObj, sizeof(szModule), szModule, &offObj, ULONG(uintptr_t(&findServer))) ==
            NO_ERROR &&
        DosQueryModuleName(hmod, sizeof(szModule), szModule) == NO_ERROR) {
        const char *pchSlash = nullptr;
        for (const char *p = szModule; *p; ++p)
            if (*p == '\\' || *p == '/')
                pchSlash = p;
        if (pchSlash && serverIn(pszPath, szModule, size_t(pchSlash - szModule)))
            return true;
    }
    const char *pszList = getenv("PATH");
    for (const char *p = pszList ? pszList : ""; *p;) {
        const char *pEnd = strchr(p, ';');
        if (!pEnd)
            pEnd = p + strlen(p);
        if (isAbsolute(p, size_t(pEnd - p)) && serverIn(pszPath, p, size_t(pEnd - p)))
            return true;
        p = *pEnd ? pEnd + 1 : pEnd;
    }
    return false;
}

bool startServer()
{
    char szServer[kPath];
    if (!findServer(szServer))
        return false;
    static const char achArgs[] = "ylxload\0-server\0";
    char achFail[64];
    RESULTCODES res;
    return DosExecPgm(achFail, sizeof(achFail), EXEC_BACKGROUND, achArgs, nullptr, &res, szServer) == NO_ERROR;
}

Connect _ylxload_do_connect(bool fStart)
{
    if (gcConnects) {
        gcConnects++;
        return Connect::Connected;
    }
    for (unsigned i = 0; i < kAttempts; i++) {
        ULONG ulAction = 0;
        APIRET rc = SafeDosOpen(kPipe, &ghPipe, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, kOpenMode,
                                nullptr);
        if (rc == NO_ERROR) {
            gcConnects = 1;
            return Connect::Connected;
        }
        if (rc == ERROR_PIPE_BUSY) {
            rc = SafeDosWaitNPipe(kPipe, kWaitMs);
            if (rc == NO_ERROR || rc == ERROR_PIPE_BUSY)
                continue;
        }
        if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND)
            return Connect::Failed;
        if (!fStart)
            return Connect::NoServer;
        if (i == 0) {
            if (!startServer())
                return Connect::Failed;
        } else {
            DosSleep(kWaitMs);
        }
    }
    return Connect::Failed;
}

int _ylxload_do_request(unsigned uCode, const char *pszName, int cSeconds)
{
    if (!gcConnects)
        return -1;
    Record r = {uCode, cSeconds, ""};
    if (pszName) {
        size_t cch = strlen(pszName);
        if (cch >= kPath)
            return -1;
        memcpy(r.szPath, pszName, cch + 1);
    }
    ULONG cb = 0;
    if (DosWrite(ghPipe, &r, sizeof(r), &cb) != NO_ERROR || cb != sizeof(r)) {
        dropConnection();
        return -1;
    }
    return 0;
}

int _ylxload_do_receive(Record *pRecord)
{
    if (!gcConnects)
        return -1;
    ULONG cb = 0;
    if (DosRead(ghPipe, pRecord, sizeof(*pRecord), &cb) != NO_ERROR || cb != sizeof(*pRecord)) {
        dropConnection();
        return -1;
    }
    return 0;
}

int _ylxload_do_wait()
{
    Record r;
    return _ylxload_do_receive(&r);
}

int _ylxload_do_disconnect(bool fForce)
{
    if (!gcConnects)
        return -1;
    if (fForce || gcConnects == 1) {
        gcConnects = 0;
        return DosClose(ghPipe) == NO_ERROR ? 0 : -1;
    }
    gcConnects--;
    return 0;
}

// After a request: its result, or -1 when the connection level cannot be
// left.
int leaveLevel(int rc)
{
    if (gcConnects && _ylxload_do_disconnect(false) != 0)
        return -1;
    return rc;
}

}  // namespace

extern "C" {

int _ylxload_request(int iReqCode, const char *pszName, int cSeconds)
{
    switch (iReqCode) {
    case _YLXLOAD_LOAD: {
        if (_ylxload_do_connect(true) != Connect::Connected)
            return -1;
        return leaveLevel(_ylxload_do_request(unsigned(iReqCode), pszName, cSeconds));
    }
    case _YLXLOAD_UNLOAD:
    case _YLXLOAD_UNLOAD_WAIT: {
        // A server that cannot be reached has unloaded nothing.
        if (_ylxload_do_connect(false) == Connect::Failed)
            return -1;
        int rc = _ylxload_do_request(unsigned(iReqCode), pszName, cSeconds);
        if (rc == 0 && iReqCode == _YLXLOAD_UNLOAD_WAIT && _ylxload_do_wait() != 0)
            rc = -1;
        return leaveLevel(rc);
    }
    case _YLXLOAD_STOP:
    case _YLXLOAD_STOP_WAIT: {
        if (_ylxload_do_connect(false) == Connect::Failed)
            return -1;
        int rc = _ylxload_do_request(unsigned(iReqCode), nullptr, 0);
        if (rc == 0 && iReqCode == _YLXLOAD_STOP_WAIT && gcConnects)
            _ylxload_do_wait();
        if (gcConnects)
            _ylxload_do_disconnect(true);
        return rc;
    }
    case _YLXLOAD_CONNECT:
        return _ylxload_do_connect(true) == Connect::Connected ? 0 : -1;
    case _YLXLOAD_DISCONNECT:
        return _ylxload_do_disconnect(true);
    default:
        return -1;
    }
}

int _ylxload_list_start(void)
{
    if (_ylxload_do_connect(false) == Connect::Failed)
        return -1;
    if (_ylxload_do_request(_YLXLOAD_LIST, nullptr, 0) != 0) {
        if (gcConnects)
            _ylxload_do_disconnect(false);
        return -1;
    }
    return 0;
}

int _ylxload_list_get(char *pszBuf, int cbBuf, int *pcSeconds)
{
    if (cbBuf <= 0)
        return -1;
    Record r;
    if (_ylxload_do_receive(&r) != 0)
        return -1;
    if (r.uCode != 0) {
        _ylxload_do_disconnect(false);
        return 1;
    }
    // The path is terminated within the buffer, cut if it must be.
    size_t cch = 0;
    while (cch < sizeof(r.szPath) && r.szPath[cch])
        cch++;
    if (cch > size_t(cbBuf) - 1)
        cch = size_t(cbBuf) - 1;
    memcpy(pszBuf, r.szPath, cch);
    pszBuf[cch] = '\0';
    *pcSeconds = r.cSeconds;
    return 0;
}

}  // extern "C"
