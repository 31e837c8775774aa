// The parser of LIBC_HOOK_DLLS entries.
#include "sys/hooks_parse.h"

#include <string.h>

namespace corvx0::hooks {

namespace {

// Splits one entry of the form dll@symbol or dll@symbol!type off the string at each call and moves
// the caller's cursor past it, so that the caller repeats the call until it gets End or Error.
// Leading separators are skipped, so empty entries such as ';;' vanish. On an error the cursor
// stays at the start of the bad entry and the HookSpec is left as it was.
bool isSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == ';';
}

bool isQuote(char ch)
{
    return ch == '"' || ch == '\'';
}

// The end of a symbol or a type.
bool endsName(char ch)
{
    return !ch || isSeparator(ch) || ch == '!' || ch == '@' || isQuote(ch);
}

// A negative cb marks a message without a count; otherwise the format takes the count before the
// text.
ParseStatus fail(ParseError *pError, const char *pszFormat, const char *pszRest, int cb = -1)
{
    *pError = ParseError{pszFormat, cb >= 0, cb, pszRest};
    return ParseStatus::Error;
}

constexpr const char *kMisformedDll = "missformed dll specification; '%s'\n";
constexpr const char *kMisformedExport = "missformed export specification; '%s'\n";

// The length is tested first so that memcmp stays within the word. A longer word matches too:
// 'generic2' counts as generic, while 'gen' does not.
bool hasPrefix(const char *pch, unsigned cch, const char *pszWord)
{
    unsigned cchWord = unsigned(strlen(pszWord));
    return cch >= cchWord && !memcmp(pch, pszWord, cchWord);
}

}  // namespace

ParseStatus parseNextHook(const char **ppszCursor, HookSpec *pSpec, ParseError *pError)
{
    const char *psz = *ppszCursor;
    while (isSeparator(*psz))
        ++psz;
    *ppszCursor = psz;
    if (!*psz)
        return ParseStatus::End;
    const char *pszEntry = psz;

    // The DLL part, up to the @ in front of the symbol.
    const char *pchDll;
    unsigned cchDll;
    // Quotes let the name contain separators, '@' or '!'; the closing quote must be the same
    // character as the opening one.
    if (isQuote(*psz)) {
        const char *pchClose = strchr(psz + 1, *psz);
        if (!pchClose)
            return fail(pError, "mismatching quotes '%s'\n", pszEntry);
        pchDll = psz + 1;
        cchDll = unsigned(pchClose - pchDll);
        psz = pchClose + 1;
    } else {
        pchDll = psz;
        while (*psz && !isSeparator(*psz) && *psz != '@' && *psz != '!')
            ++psz;
        cchDll = unsigned(psz - pchDll);
    }
    if (*psz != '@' || cchDll == 0)
        return fail(pError, kMisformedDll, pszEntry);
    ++psz;

    const char *pchSymbol = psz;
    while (!endsName(*psz))
        ++psz;
    unsigned cchSymbol = unsigned(psz - pchSymbol);
    if (cchSymbol == 0 || *psz == '@' || isQuote(*psz))
        return fail(pError, kMisformedExport, pszEntry);

    HookType enmType = HookType::Generic;
    if (*psz == '!') {
        const char *pchType = ++psz;
        while (!endsName(*psz))
            ++psz;
        unsigned cchType = unsigned(psz - pchType);
        if (cchType == 0 || (*psz && !isSeparator(*psz)))
            return fail(pError, kMisformedExport, pszEntry);
        // An unknown type is no error: it becomes Other and the entry is still returned.
        enmType = hasPrefix(pchType, cchType, "generic")       ? HookType::Generic
                  : hasPrefix(pchType, cchType, "pathrewrite") ? HookType::PathRewrite
                                                               : HookType::Other;
    }

    if (cchDll > kMaxName)
        return fail(pError, "dll name is too long! %d bytes ; '%s'\n", pszEntry, int(cchDll));
    if (cchSymbol > kMaxName)
        return fail(pError, "symbol name is too long! %d bytes ; '%s'\n", pszEntry, int(cchSymbol));

    // For ab@cd!generic;x@y this stores ab, cd and Generic, and the cursor ends on the ';' at
    // offset 13, which the next call skips.
    memcpy(pSpec->szDll, pchDll, cchDll);
    pSpec->szDll[cchDll] = '\0';
    memcpy(pSpec->szSymbol, pchSymbol, cchSymbol);
    pSpec->szSymbol[cchSymbol] = '\0';
    pSpec->enmType = enmType;
    *ppszCursor = psz;
    return ParseStatus::Entry;
}

}  // namespace corvx0::hooks
