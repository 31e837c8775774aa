// The entries of LIBC_HOOK_DLLS, taken one at a time from the value: a
// pure parser, so that the loader only loads, resolves and calls.
//
// Entries are DLL@symbol or DLL@symbol!type, separated by runs of blanks,
// tabs and semicolons. A DLL part with a separator, @ or ! in it is quoted
// with " or '; the @ follows the closing quote. The symbol and the type end
// at a blank, tab, semicolon, !, @, quote or the end of the value.
#pragma once

namespace corvx0::hooks {

constexpr unsigned kMaxName = 259;

enum class HookType {
    Generic,        // called with its module handle and the symbol resolver
    PathRewrite,    // called with the three path-rewrite functions and its handle
    Other           // loaded and resolved, not called
};

struct HookSpec {
    char szDll[kMaxName + 1];
    char szSymbol[kMaxName + 1];
    HookType enmType;
};

enum class ParseStatus { Entry, End, Error };

// Why parsing stopped: a log format with its one number (when it takes
// one) and the rest of the value from where the entry went wrong.
struct ParseError {
    const char *pszFormat;      // "... %d ... '%s'" or "... '%s'"
    bool fHasCount;
    int cb;
    const char *pszRest;
};

// Takes the next entry from *ppszCursor and moves the cursor behind it.
// Entry: *pSpec holds it. End: nothing is left. Error: *pError says why,
// and parsing must stop.
ParseStatus parseNextHook(const char **ppszCursor, HookSpec *pSpec, ParseError *pError);

}  // namespace corvx0::hooks
