// The locale alias table: pairs of names from the file "locale.alias" of
// each directory of the alias path, read one directory at a time as the
// lookups miss, sorted and searched without regard to case.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "catalog_files.h"
#include "locale/read_whole_file.h"

namespace {

struct alias_map {
    const char *alias;
    const char *value;
};

constexpr char kAliasPath[] = "/@unixroot/usr/locale";  // directories separated by ';'
constexpr char kAliasFile[] = "/locale.alias";
constexpr size_t kLineBytes = 400;                      // a line's first 399 characters count
constexpr unsigned long kMaxFileBytes = 16ul << 20;

const char *gpszPathLeft = kAliasPath;  // the directories not read yet
alias_map *gpMap;
size_t gcMap, gcMapMax;
char *gpchStrings;                      // the free part of the current string block
size_t gcbStrings;

int aliasCompare(const void *pv1, const void *pv2)
{
    return stricmp(static_cast<const alias_map *>(pv1)->alias, static_cast<const alias_map *>(pv2)->alias);
}

// A copy of the text in the string space, which grows in blocks of 1024
// bytes at least and never moves what it holds.
const char *keep(const char *pch, size_t cch)
{
    if (gcbStrings < cch + 1) {
        const size_t cb = cch + 1 > 1024 ? cch + 1 : 1024;
        char *pchNew = static_cast<char *>(malloc(cb));
        if (!pchNew)
            return nullptr;
        gpchStrings = pchNew;
        gcbStrings = cb;
    }
    char *psz = gpchStrings;
    memcpy(psz, pch, cch);
    psz[cch] = '\0';
    gpchStrings += cch + 1;
    gcbStrings -= cch + 1;
    return psz;
}

bool add(const char *pchAlias, size_t cchAlias, const char *pchValue, size_t cchValue)
{
    if (gcMap == gcMapMax) {
        const size_t cNew = gcMapMax ? 2 * gcMapMax : 100;
        auto *pNew = static_cast<alias_map *>(realloc(gpMap, cNew * sizeof(alias_map)));
        if (!pNew)
            return false;
        gpMap = pNew;
        gcMapMax = cNew;
    }
    const char *pszAlias = keep(pchAlias, cchAlias);
    const char *pszValue = pszAlias ? keep(pchValue, cchValue) : nullptr;
    if (!pszValue)
        return false;
    gpMap[gcMap].alias = pszAlias;
    gpMap[gcMap].value = pszValue;
    ++gcMap;
    return true;
}

// The lines of one file: white space, the alias, white space, the value;
// '#' starts a comment line.
void readAliasFile(const char *pchDir, size_t cchDir)
{
    char *pszPath = static_cast<char *>(malloc(cchDir + sizeof kAliasFile));
    if (!pszPath)
        return;
    memcpy(pszPath, pchDir, cchDir);
    memcpy(pszPath + cchDir, kAliasFile, sizeof kAliasFile);
    unsigned long cb = 0;
    char *pszFile = corvx0::locale::readWholeFile(pszPath, kMaxFileBytes, &cb);
    free(pszPath);
    if (!pszFile)
        return;
    const size_t cBefore = gcMap;
    for (const char *pLine = pszFile; *pLine;) {
        const char *pNewline = strchr(pLine, '\n');
        const char *pNext = pNewline ? pNewline + 1 : pLine + strlen(pLine);
        const char *pEnd = pNext - pLine > ptrdiff_t(kLineBytes - 1) ? pLine + kLineBytes - 1 : pNext;
        const char *p = pLine;
        pLine = pNext;
        while (p < pEnd && isspace((unsigned char)*p))
            ++p;
        if (p == pEnd || *p == '#')
            continue;
        const char *pAlias = p;
        while (p < pEnd && !isspace((unsigned char)*p))
            ++p;
        const size_t cchAlias = size_t(p - pAlias);
        while (p < pEnd && isspace((unsigned char)*p))
            ++p;
        const char *pValue = p;
        while (p < pEnd && !isspace((unsigned char)*p))
            ++p;
        if (p == pValue)
            continue;
        if (!add(pAlias, cchAlias, pValue, size_t(p - pValue)))
            break;
    }
    free(pszFile);
    if (gcMap > cBefore)
        qsort(gpMap, gcMap, sizeof(alias_map), aliasCompare);
}

}  // namespace

const char *_nl_expand_alias(const char *name)
{
    for (;;) {
        if (gcMap) {
            const alias_map key = {name, nullptr};
            const auto *pFound = static_cast<const alias_map *>(bsearch(&key, gpMap, gcMap, sizeof(alias_map), aliasCompare));
            if (pFound)
                return pFound->value;
        }
        while (*gpszPathLeft == ';')
            ++gpszPathLeft;
        if (!*gpszPathLeft)
            return nullptr;
        const char *pDir = gpszPathLeft;
        while (*gpszPathLeft && *gpszPathLeft != ';')
            ++gpszPathLeft;
        readAliasFile(pDir, size_t(gpszPathLeft - pDir));
    }
}
