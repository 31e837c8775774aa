// A Unix shell for spawn's tests, the Unix tree's usr/bin/sh.exe: with
// "-c" it runs a line that is "exit n" or one program and its arguments
// separated by blanks, and ends with its exit code.
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3 || strcmp(argv[1], "-c"))
        return 98;
    static char s_ach[4096];
    strncpy(s_ach, argv[2], sizeof(s_ach) - 1);
    char *apszWords[64];
    int c = 0;
    for (char *psz = strtok(s_ach, " "); psz && c < 63; psz = strtok(nullptr, " "))
        apszWords[c++] = psz;
    apszWords[c] = nullptr;
    if (!c)
        return 0;
    if (!strcmp(apszWords[0], "exit"))
        return c > 1 ? atoi(apszWords[1]) : 0;
    int rc = spawnvp(P_WAIT, apszWords[0], apszWords);
    return rc < 0 ? 127 : rc;
}
