// The file-system layer's state after start-up, in a program of the
// runtime: "key=value" lines for the Unix root, the chroot, the "/@" rules,
// the large-file switch and the Unix attribute overrides. With the word
// "fork" it reports the rewriting of "/@data/x" instead, in itself and in
// a forked child; with "chroot DIR" it changes the Unix root to DIR and
// reports where "/@unixroot/x" then resolves; with "unlink PATH..." it
// deletes each path and reports unlink's result and errno for each
// ("unlink=" lines in order).
#include <errno.h>
#include <os2.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/pathrewrite.h>

#include "../../../platform/programs/out.h"

namespace {

void outText(const char *pszKey, const char *pszValue)
{
    out(pszKey);
    out("=");
    out(pszValue);
    out("\n");
}

void outRewrite(const char *pszKey, const char *pszPath)
{
    char szBuf[600];
    int cb = __libc_PathRewrite(pszPath, szBuf, sizeof(szBuf));
    outText(pszKey, cb > 0 ? szBuf : cb == 0 ? "=" : "!");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "fork")) {
        outRewrite("data", "/@data/x");
        int pid = fork();
        if (pid == 0) {
            outRewrite("child_data", "/@data/x");
            return 0;
        }
        siginfo_t si = {};
        outKey("reaped", ULONG(pid > 0 && waitid(P_PID, pid, &si, WEXITED) == 0));
        return 0;
    }
    if (argc > 2 && !strcmp(argv[1], "chroot")) {
        outKey("chroot", ULONG(__libc_Back_fsDirChangeRoot(argv[2])));
        char szNative[260];
        outKey("resolve", ULONG(__libc_back_fsResolve("/@unixroot/x", FSRES_FOLLOW_LAST | FSRES_LAST_MAY_MISS |
                                                          FSRES_DIR_OK | FSRES_FILE_OK, szNative, nullptr)));
        outText("resolved", szNative);
        return 0;
    }
    if (argc > 2 && !strcmp(argv[1], "unlink")) {
        for (int i = 2; i < argc; i++) {
            errno = 0;
            int rc = unlink(argv[i]);
            out("unlink=");
            outHex(ULONG(rc));
            out(" ");
            outHex(ULONG(errno));
            out("\n");
        }
        return 0;
    }
    outText("root", __libc_gszUnixRoot);
    outKey("cch", __libc_gcchUnixRoot);
    outKey("intree", ULONG(__libc_gfInUnixTree));
    outKey("umask", __libc_gfsUMask);
    outRewrite("unixroot", "/@unixroot");
    outRewrite("unixroot_etc", "/@unixroot/etc");
    outRewrite("exec", "/@executable_path");
    outRewrite("tmp", "/@tmpdir");
    outRewrite("sysdrive", "/@system_drive");
    outRewrite("sysroot", "/@system_root");
    outKey("lfs", ULONG(__libc_gfHaveLFS));
    char szEAs[27];
    for (int i = 0; i < 26; i++)
        szEAs[i] = g_achUnixEAsOverrides[i] > 0 ? '+' : g_achUnixEAsOverrides[i] < 0 ? '-' : '.';
    szEAs[26] = '\0';
    outText("eas", szEAs);
    char szName[16];
    outKey("filesys", ULONG(_filesys("C:", szName, sizeof(szName))));
    outText("filesys_name", szName);
    return 0;
}
