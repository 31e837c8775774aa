// Switching log groups on and off from an environment variable.
//
// The value is read left to right. "+" and ";" make the following words
// switch groups on, "-" makes them switch groups off (the last sign
// wins; a word without a sign switches on); blanks and tabs separate. A
// word is a run of other characters: "ALL" in any case names every group,
// any other word the first group of exactly that name.
#include "sys/logging_internal.h"

namespace {

bool isSeparator(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '-' || c == '+' || c == ';';
}

bool isAll(const char *pch, size_t cch)
{
    return cch == 3 && (pch[0] | 0x20) == 'a' && (pch[1] | 0x20) == 'l' && (pch[2] | 0x20) == 'l';
}

bool nameIs(const char *pszName, const char *pch, size_t cch)
{
    for (size_t i = 0; i < cch; ++i)
        if (pszName[i] != pch[i])
            return false;
    return pszName[cch] == '\0';
}

void applyWord(__libc_PLOGGROUPS pGroups, const char *pch, size_t cch, int fEnabled)
{
    if (isAll(pch, cch)) {
        for (unsigned i = 0; i < pGroups->cGroups; ++i)
            pGroups->paGroups[i].fEnabled = fEnabled;
        return;
    }
    for (unsigned i = 0; i < pGroups->cGroups; ++i) {
        const char *pszName = pGroups->paGroups[i].pszGroupName;
        if (pszName && *pszName && nameIs(pszName, pch, cch)) {
            pGroups->paGroups[i].fEnabled = fEnabled;
            return;
        }
    }
}

}  // namespace

extern "C" void __libc_LogGroupInit(__libc_PLOGGROUPS pGroups, const char *pszEnvVar)
{
    PCSZ pszValue = nullptr;
    if (!pGroups || !pszEnvVar || DosScanEnv(pszEnvVar, &pszValue) != NO_ERROR || !pszValue)
        return;
    int fEnabled = 1;
    for (const char *p = pszValue; *p;) {
        switch (*p) {
        case '+':
        case ';':
            fEnabled = 1;
            ++p;
            continue;
        case '-':
            fEnabled = 0;
            ++p;
            continue;
        case ' ':
        case '\t':
            ++p;
            continue;
        default:
            break;
        }
        const char *pszWord = p;
        while (!isSeparator(*p))
            ++p;
        applyWord(pGroups, pszWord, size_t(p - pszWord), fEnabled);
        fEnabled = 1;
    }
}
