// A command interpreter for spawn's tests, named cmd.exe: it reads its
// command line after "/C" by the interpreter's rules (outside double
// quotes a caret makes the next character literal and & | < > separate
// commands) and prints each command it would run, "cmd=[...]". A single
// command "exit n" ends it with n.
#include <os2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "say.h"

namespace {

void command(const char *pch, size_t cch)
{
    while (cch && *pch == ' ')
        ++pch, --cch;
    while (cch && pch[cch - 1] == ' ')
        --cch;
    say("cmd=[%.*s]\n", int(cch), pch);
}

}  // namespace

int main()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    say("cmd_arg0=[%s]\n", pPib->pib_pchcmd);
    const char *pszTail = pPib->pib_pchcmd + strlen(pPib->pib_pchcmd) + 1;
    while (*pszTail == ' ')
        ++pszTail;
    if ((pszTail[0] != '/' && pszTail[0] != '-') || (pszTail[1] | 0x20) != 'c')
        return 99;
    pszTail += 2;
    static char s_ach[4096];
    size_t cch = 0, cCommands = 0;
    bool fQuoted = false;
    int iExit = 0;
    for (const char *p = pszTail;; ++p) {
        char ch = *p;
        if (!ch || (!fQuoted && (ch == '&' || ch == '|' || ch == '<' || ch == '>'))) {
            command(s_ach, cch);
            s_ach[cch] = '\0';
            const char *psz = s_ach;
            while (*psz == ' ')
                ++psz;
            iExit = !strncmp(psz, "exit ", 5) ? atoi(psz + 5) : 0;
            ++cCommands;
            cch = 0;
            if (!ch)
                break;
            continue;
        }
        if (!fQuoted && ch == '^' && p[1]) {
            s_ach[cch++] = *++p;
            continue;
        }
        if (ch == '"')
            fQuoted = !fQuoted;
        if (cch < sizeof(s_ach) - 1)
            s_ach[cch++] = ch;
    }
    return cCommands == 1 ? iExit : 0;
}
