// perror: "str: " and the text of errno, then a newline, written to
// handle 2 in one piece. The values the library sets beyond the table of
// sys_errlist have texts of their own here.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <PellanLIBC/filehandles.h>

namespace {

// The values past the end of sys_errlist that the library sets.
const char *textBeyondTheTable(int iErr)
{
    switch (iErr) {
    case EFTYPE:
        return "Inappropriate file type or format";
    case EIDRM:
        return "Identifier removed";
    case EOVERFLOW:
        return "Value too large to be stored in data type";
    case EILSEQ:
        return "Illegal byte sequence";
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" void perror(const char *psz)
{
    const int iErr = errno;
    const char *pszText = textBeyondTheTable(iErr);
    if (!pszText)
        pszText = strerror(iErr);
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
