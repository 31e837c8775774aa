// The default shell: the Unix tree's sh, ash or bash, else the one the
// environment names. Its option and what its argument 0 is follow from
// its kind: "/c" and the whole path for the command interpreters, "-c"
// and the file name for a Unix shell.
#include <errno.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/initterm.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kUnixBin[] = "/@unixroot/usr/bin/";

bool isOneOf(const char *psz, const char *const *papsz)
{
    for (; *papsz; ++papsz)
        if (!stricmp(psz, *papsz))
            return true;
    return false;
}

// The Unix tree's shell, NULL when there is none; *pfNoTree when the
// tree has no binary folder at all.
const char *unixTreeShell(bool *pfNoTree)
{
    static const char *const s_apszShells[] = {"/@unixroot/usr/bin/sh.exe", "/@unixroot/usr/bin/ash.exe",
                                               "/@unixroot/usr/bin/bash.exe"};
    if (!access(s_apszShells[0], F_OK))
        return s_apszShells[0];
    if (access(kUnixBin, F_OK)) {
        *pfNoTree = true;
        return nullptr;
    }
    for (unsigned i = 1; i < 3; ++i)
        if (!access(s_apszShells[i], F_OK))
            return s_apszShells[i];
    return nullptr;
}

const char *environmentShell()
{
    const char *const apszUnix[] = {"YLXSHELL", "SHELL", "COMSPEC", "OS2_SHELL", nullptr};
    const char *const apszNoUnix[] = {"YLXSHELL", "COMSPEC", "SHELL", "OS2_SHELL", nullptr};
    for (const char *const *ppsz = __libc_gfNoUnix ? apszNoUnix : apszUnix; *ppsz; ++ppsz)
        if (const char *psz = getenv(*ppsz))
            return psz;
    return nullptr;
}

}  // namespace

extern "C" int __libc_Back_processGetDefaultShell(char *pszShell, size_t cchShell, size_t *poffArg0, char *pszOpt,
                                                  size_t cchOpt)
{
    const char *psz = nullptr;
    bool fUnixTree = false;
    if (!__libc_gfNoUnix) {
        bool fNoTree = false;
        psz = unixTreeShell(&fNoTree);
        // A shell from the environment where the tree has no binaries
        // stands in for the tree's own.
        fUnixTree = psz || fNoTree;
    }
    if (!psz && !(psz = environmentShell()))
        return -ENOENT;
    size_t cch = strlen(psz);
    if (cch >= cchShell)
        return -ENAMETOOLONG;
    if (cchOpt < 3)
        return -EOVERFLOW;
    memcpy(pszShell, psz, cch + 1);

    static const char *const s_apszInterpreters[] = {"cmd.exe", "4os2.exe", "command.com", "4dos.com", nullptr};
    static const char *const s_apszUnixShells[] = {"sh.exe", "sh", "ash.exe", "ash", "bash.exe", "bash",
                                                    "murl.exe", "murl", nullptr};
    const char *pszFile = _getname(pszShell);
    if (isOneOf(pszFile, s_apszInterpreters)) {
        strcpy(pszOpt, "/c");
        *poffArg0 = 0;
    } else {
        strcpy(pszOpt, "-c");
        *poffArg0 = fUnixTree || isOneOf(pszFile, s_apszUnixShells) ? size_t(pszFile - pszShell) : 0;
    }
    return 0;
}
