// __libc_locale_charset: the canonical name of the locale's code set, by
// the alias list of charset.alias in the system library folder. The file
// holds pairs of words, an alias and its canonical name ("*" matches every
// code set); '#' starts a comment up to the end of its line. It is read
// once per process, without a lock: two threads that load it at once each
// read it, and the list stored last stays.
#include <langinfo.h>
#include <stdlib.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "read_whole_file.h"

namespace {

constexpr char kDir[] = "/@unixroot/usr/lib";
constexpr char kFile[] = "charset.alias";
constexpr unsigned kWordChars = 50;          // a word longer than this goes on as the next one
constexpr ULONG kMaxFileBytes = 1024 * 1024; // beyond this the file is not read on

// Pairs of strings (alias, canonical name) ended by an empty string.
const char *volatile g_pszAliases;

inline bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The file's contents in a heap buffer with a terminator, or null.
char *readFile(ULONG *pcb)
{
    char szPath[sizeof kDir + sizeof kFile + 1];
    memcpy(szPath, kDir, sizeof kDir - 1);
    size_t cch = sizeof kDir - 1;
    if (szPath[cch - 1] != '/' && szPath[cch - 1] != '\\')
        szPath[cch++] = '/';
    memcpy(szPath + cch, kFile, sizeof kFile);
    return corvx0::locale::readWholeFile(szPath, kMaxFileBytes, pcb);
}

// A word as "%50s" reads it: leading white space skipped, at most 50
// characters; its length, with *pp after it.
size_t word(const char **pp)
{
    const char *p = *pp;
    while (isSpace(*p))
        ++p;
    const char *pStart = p;
    while (*p && !isSpace(*p) && static_cast<size_t>(p - pStart) < kWordChars)
        ++p;
    *pp = p;
    return static_cast<size_t>(p - pStart);
}

// The alias list of the file (an empty one when it is missing, empty or
// memory runs short).
const char *loadAliases()
{
    static const char s_szEmpty[1] = "";
    ULONG cb = 0;
    char *pszFile = readFile(&cb);
    if (!pszFile)
        return s_szEmpty;
    // The list is never longer than the file, plus the final empty string.
    char *pszList = static_cast<char *>(malloc(cb + 2));
    if (!pszList) {
        free(pszFile);
        return s_szEmpty;
    }
    char *pOut = pszList;
    const char *p = pszFile;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        if (*p == '#') {
            while (*p && *p != '\n')
                ++p;
            continue;
        }
        const size_t cchAlias = word(&p);
        const char *pAlias = p - cchAlias;
        const size_t cchName = word(&p);
        if (!cchAlias || !cchName)
            break;
        memcpy(pOut, pAlias, cchAlias);
        pOut[cchAlias] = '\0';
        pOut += cchAlias + 1;
        memcpy(pOut, p - cchName, cchName);
        pOut[cchName] = '\0';
        pOut += cchName + 1;
    }
    *pOut = '\0';
    free(pszFile);
    return pszList;
}

}  // namespace

const char *__libc_locale_charset(void)
{
    const char *pszCodeset = nl_langinfo(CODESET);
    if (!pszCodeset)
        pszCodeset = "";
    const char *pszAliases = g_pszAliases;
    if (!pszAliases) {
        pszAliases = loadAliases();
        g_pszAliases = pszAliases;
    }
    for (const char *p = pszAliases; *p;) {
        const char *pszName = p + strlen(p) + 1;
        if (strcmp(p, pszCodeset) == 0 || strcmp(p, "*") == 0) {
            pszCodeset = pszName;
            break;
        }
        p = pszName + strlen(pszName) + 1;
    }
    return *pszCodeset ? pszCodeset : "ASCII";
}
