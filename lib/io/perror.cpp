// perror: "str: " and the text of errno, then a newline, written to
// handle 2 in one piece.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <PellanLIBC/filehandles.h>

extern "C" void perror(const char *psz)
{
    const int iErr = errno;
    const char *pszText = strerror(iErr);
    char ach[512];
    size_t cch = 0;
    auto append = [&](const char *pszPart) {
        for (; *pszPart && cch < sizeof(ach) - 1; pszPart++)
            ach[cch++] = *pszPart;
    };
    if (psz && *psz) {
        append(psz);
        append(": ");
    }
    append(pszText);
    ach[cch++] = '\n';
    __write(2, ach, cch);
    errno = iErr;
}
