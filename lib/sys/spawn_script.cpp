// Scripts the system cannot start by themselves: a batch file runs
// through the command interpreter ("/C" and the script), a file whose
// first line is "#!" and a program through that program (its one option,
// then the script). The caller's arguments follow the script, quoted for
// the interpreter that reads them.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "process/spawn_command_line.h"
#include "sys/spawn_internal.h"

extern "C" int __libc_Back_gfProcessHandlePCBatchScripts;
extern "C" int __libc_Back_gfProcessHandleHashBangScripts;

namespace corvx0::spawn {

namespace {

#define SCRIPT_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_PROCESS, "__spawnve", __VA_ARGS__)

constexpr unsigned kPath = 260, kFirstLine = 511;

struct Interpreter {
    char szName[kPath];
    char szArg[kPath];      // the option, or empty
    bool fBatch;
};

bool isBatch(const char *pszScript, bool *pfBtm)
{
    const char *pszExt = _getext(pszScript);
    if (!pszExt)
        return false;
    *pfBtm = !stricmp(pszExt, ".btm");
    return *pfBtm || !stricmp(pszExt, ".cmd") || !stricmp(pszExt, ".bat");
}

bool copyText(char *pszDst, const char *pch, size_t cch)
{
    if (cch >= kPath)
        return false;
    memcpy(pszDst, pch, cch);
    pszDst[cch] = '\0';
    return true;
}

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The interpreter the first line names: "#", blanks, "!", blanks, the
// path, and after blanks one optional argument to the line's end.
bool readHashBang(const char *pszScript, Interpreter *pInterp)
{
    HFILE hf;
    ULONG ulAction;
    if (DosOpen(pszScript, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr) != NO_ERROR)
        return false;
    char ach[kFirstLine + 1];
    ULONG cbRead = 0;
    APIRET rc = DosRead(hf, ach, kFirstLine, &cbRead);
    DosClose(hf);
    if (rc != NO_ERROR)
        return false;
    size_t cchLine = 0;
    while (cchLine < cbRead && ach[cchLine] != '\r' && ach[cchLine] != '\n')
        ++cchLine;
    if (cchLine == cbRead)
        return false;
    while (cchLine && isBlank(ach[cchLine - 1]))
        --cchLine;
    ach[cchLine] = '\0';
    const char *pch = ach;
    if (*pch++ != '#')
        return false;
    while (isBlank(*pch))
        ++pch;
    if (*pch++ != '!')
        return false;
    while (isBlank(*pch))
        ++pch;
    const char *pchName = pch;
    while (*pch && !isBlank(*pch))
        ++pch;
    if (pch == pchName || !copyText(pInterp->szName, pchName, size_t(pch - pchName)))
        return false;
    while (isBlank(*pch))
        ++pch;
    return copyText(pInterp->szArg, pch, strlen(pch));
}

bool chooseInterpreter(const char *pszScript, Interpreter *pInterp)
{
    bool fBtm = false;
    if (__libc_Back_gfProcessHandlePCBatchScripts && isBatch(pszScript, &fBtm)) {
        const char *pszShell = getenv("COMSPEC");
        if (!pszShell)
            pszShell = getenv("OS2_SHELL");
        if (!pszShell)
            pszShell = fBtm ? "4os2.exe" : "cmd.exe";
        pInterp->fBatch = true;
        strcpy(pInterp->szArg, "/C");
        return copyText(pInterp->szName, pszShell, strlen(pszShell));
    }
    pInterp->fBatch = false;
    return __libc_Back_gfProcessHandleHashBangScripts && readHashBang(pszScript, pInterp);
}

// The interpreter as a path, else along the program path, by its whole
// name and then by its file name.
bool findInterpreter(const char *pszName, char *pszNative)
{
    if (__libc_back_fsResolve(pszName, FSRES_FOLLOW_LAST, pszNative, nullptr) == 0)
        return true;
    char szPath[kPath];
    if (_path2(pszName, ".exe", szPath, sizeof(szPath)) == 0 &&
        __libc_back_fsResolve(szPath, FSRES_FOLLOW_LAST, pszNative, nullptr) == 0)
        return true;
    const char *pszBare = _getname(pszName);
    if (pszBare != pszName && _path2(pszBare, ".exe", szPath, sizeof(szPath)) == 0 &&
        __libc_back_fsResolve(szPath, FSRES_FOLLOW_LAST, pszNative, nullptr) == 0)
        return true;
    SCRIPT_LOG("Failed to find interpreter '%s'! szPath='%s'\n", pszName, szPath);
    return false;
}

// The script's path in the line: quoted when the interpreter would split
// it or, for the command interpreter, act on a character of it.
bool scriptNeedsQuotes(const char *pszScript, bool fBatch)
{
    for (const char *p = pszScript; *p; ++p)
        if (isBlank(*p) || (fBatch && strchr("&|<>^()%", *p)))
            return true;
    return false;
}

}  // namespace

int scriptCommandLine(const char *pszScript, const char *pachArgs, unsigned cArgs, bool fQuoteWild,
                      char *pszInterp, char **ppchLine)
{
    Interpreter interp;
    if (!chooseInterpreter(pszScript, &interp))
        return 1;
    if (!findInterpreter(interp.szName, pszInterp))
        return 1;

    // The caller's arguments after argument 0, quoted for the interpreter.
    CommandLine args;
    int rc = spawnBuildCommandLine(pachArgs, cArgs, interp.fBatch ? ChildKind::Interpreter : ChildKind::Plain,
                                   fQuoteWild, &args);
    if (rc)
        return rc;
    const char *pchTail = "";
    size_t cchTail = 0;
    if (cArgs > 1) {
        pchTail = args.pch + strlen(args.pch) + 1;
        cchTail = strlen(pchTail);
    }

    size_t cchInterp = strlen(interp.szName), cchArg = strlen(interp.szArg), cchScript = strlen(pszScript);
    auto *pch = static_cast<char *>(malloc(cchInterp + 1 + cchArg + 1 + cchScript + 3 + cchTail + 2));
    if (!pch) {
        free(args.pch);
        return -ENOMEM;
    }
    char *p = pch;
    memcpy(p, interp.szName, cchInterp + 1);
    p += cchInterp + 1;
    if (cchArg) {
        memcpy(p, interp.szArg, cchArg);
        p += cchArg;
        *p++ = ' ';
    }
    bool fQuote = scriptNeedsQuotes(pszScript, interp.fBatch);
    if (fQuote)
        *p++ = '"';
    for (size_t i = 0; i < cchScript; ++i)
        *p++ = interp.fBatch && pszScript[i] == '/' ? '\\' : pszScript[i];
    if (fQuote)
        *p++ = '"';
    if (cchTail) {
        *p++ = ' ';
        memcpy(p, pchTail, cchTail);
        p += cchTail;
    }
    *p++ = '\0';
    *p = '\0';
    free(args.pch);
    *ppchLine = pch;
    return 0;
}

}  // namespace corvx0::spawn
