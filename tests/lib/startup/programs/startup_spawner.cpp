// Starts startup_report.exe, found beside this program through argv[0],
// with DosExecPgm: a marked argument block and an environment block of
// its own. Reports the child's termination and result.
#include <os2.h>
#include <string.h>

#include "../../../platform/programs/out.h"

int main(int argc, char **argv)
{
    char szChild[CCHMAXPATH];
    size_t cchDir = 0;
    for (size_t i = 0; argv[0][i]; ++i)
        if (argv[0][i] == '/' || argv[0][i] == '\\')
            cchDir = i + 1;
    memcpy(szChild, argv[0], cchDir);
    strcpy(szChild + cchDir, "startup_report.exe");

    static const char achArgs[] = "report\0\x7FQuarn\x7F\0\x80" "exit=300\0\xA1two words\0";
    static const char achEnv[] = "ONE=1\0TWO=\0\0";
    char szFail[64] = "";
    RESULTCODES rc = {};
    APIRET rcExec = DosExecPgm(szFail, sizeof(szFail), EXEC_SYNC, achArgs, achEnv, &rc, szChild);
    out("exec=");
    outHex(rcExec);
    out("\nterminate=");
    outHex(rc.codeTerminate);
    out("\nresult=");
    outHex(rc.codeResult);
    out("\n");
    return 0;
}
