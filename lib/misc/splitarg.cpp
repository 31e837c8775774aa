// _splitargs: a string split in place into arguments by the quoting rules
// of the command line. Blanks (space, TAB, LF) separate arguments outside
// double quotes; a double quote toggles quoting and is dropped; 2n
// backslashes before a double quote give n backslashes and the quote
// toggles, 2n+1 give n backslashes and a literal quote; other backslashes
// stay as they are.
#include <errno.h>
#include <stdlib.h>

#include "misc/arguments.h"

namespace {

constexpr int kVectorStep = 16;

inline bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n';
}

// Rewrites the argument at pszRead to pszWrite; the character after it.
char *splitOne(char *pszRead, char *pszWrite)
{
    bool fQuoted = false;
    while (*pszRead && (fQuoted || !isBlank(*pszRead))) {
        if (*pszRead == '\\') {
            unsigned cBackslashes = 0;
            while (pszRead[cBackslashes] == '\\')
                ++cBackslashes;
            if (pszRead[cBackslashes] != '"') {
                for (unsigned i = 0; i < cBackslashes; ++i)
                    *pszWrite++ = *pszRead++;
                continue;
            }
            for (unsigned i = 0; i < cBackslashes / 2; ++i)
                *pszWrite++ = '\\';
            pszRead += cBackslashes;
            if (cBackslashes & 1)
                *pszWrite++ = *pszRead++;      // the literal quote
            continue;
        }
        if (*pszRead == '"') {
            fQuoted = !fQuoted;
            ++pszRead;
            continue;
        }
        *pszWrite++ = *pszRead++;
    }
    char *pszNext = *pszRead ? pszRead + 1 : pszRead;
    *pszWrite = '\0';
    return pszNext;
}

}  // namespace

char **_splitargs(char *psz, int *pcArgs)
{
    corvx0::ArgumentVector args(kVectorStep);
    for (;;) {
        while (isBlank(*psz))
            ++psz;
        if (!*psz)
            break;
        if (!args.add(psz)) {
            errno = ENOMEM;
            return nullptr;
        }
        psz = splitOne(psz, psz);
    }
    int cArgs = args.count();
    char **papsz = args.release();
    if (!papsz) {
        errno = ENOMEM;
        return nullptr;
    }
    if (pcArgs)
        *pcArgs = cArgs;
    return papsz;
}
