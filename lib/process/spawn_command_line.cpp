// The spawned child's command line.
//
// A C program's parser takes blanks and tabs outside double quotes as
// separators, a double quote behind 2n+1 backslashes as a quote character
// and behind 2n backslashes as the start or end of quoting, and single
// quotes as quoting too: every argument that holds one of these is
// double-quoted and its quotes escaped. The command interpreter knows no
// backslash escapes; it acts on & | < > ( ) ^ and % outside double
// quotes, which a caret makes literal. Inside quotes they are literal, but
// a double quote inside an argument would end the quoting, so an argument
// with both cannot be passed at all.
#include "process/spawn_command_line.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace corvx0 {

namespace {

constexpr unsigned kGrowth = 512;
constexpr char kMarker[8] = {0x7F, 'Q', 'u', 'a', 'r', 'n', 0x7F, 0x00};
constexpr char kSignature[] = "OS/2 executable module built for Quarn v";
constexpr unsigned kSignatureOffset = 64, kSignatureSize = 40, kVersionOffset = 104, kHeadMin = 128;

bool reserve(CommandLine *pLine, unsigned cbMore)
{
    unsigned cbNeed = pLine->cb + cbMore;
    if (cbNeed <= pLine->cbAlloc)
        return true;
    unsigned cbAlloc = (cbNeed + kGrowth - 1) / kGrowth * kGrowth;
    auto *pch = static_cast<char *>(realloc(pLine->pch, cbAlloc));
    if (!pch)
        return false;
    pLine->pch = pch;
    pLine->cbAlloc = cbAlloc;
    return true;
}

// Appending never fails once the argument's worst case is reserved.
void put(CommandLine *pLine, char ch)
{
    pLine->pch[pLine->cb++] = ch;
}

void put(CommandLine *pLine, const char *pch, unsigned cch)
{
    memcpy(pLine->pch + pLine->cb, pch, cch);
    pLine->cb += cch;
}

bool isInterpreterMeta(char ch)
{
    return ch == '&' || ch == '|' || ch == '<' || ch == '>' || ch == '^' || ch == '(' || ch == ')' || ch == '%';
}

bool needsQuotes(const char *psz, ChildKind enmKind, bool fQuoteWild)
{
    if (!*psz)
        return true;
    if (fQuoteWild && psz[0] == '@' && psz[1])
        return true;
    for (const char *p = psz; *p; ++p) {
        if (*p == ' ' || *p == '\t')
            return true;
        if (fQuoteWild && (*p == '*' || *p == '?'))
            return true;
        if (enmKind == ChildKind::Interpreter ? *p == '"' : *p == '\'')
            return true;
    }
    return false;
}

// A C program's argument: quotes escaped after their backslashes doubled,
// trailing backslashes doubled inside closing quotes. At most three bytes
// per byte of text, and the quotes.
void putPlain(CommandLine *pLine, const char *psz, bool fQuoted)
{
    if (fQuoted)
        put(pLine, '"');
    unsigned cBackslashes = 0;
    for (const char *p = psz; *p; ++p) {
        if (*p == '\\') {
            ++cBackslashes;
            continue;
        }
        if (*p == '"') {
            for (unsigned i = 0; i < 2 * cBackslashes + 1; ++i)
                put(pLine, '\\');
        } else {
            for (unsigned i = 0; i < cBackslashes; ++i)
                put(pLine, '\\');
        }
        cBackslashes = 0;
        put(pLine, *p);
    }
    for (unsigned i = 0; i < (fQuoted ? 2 * cBackslashes : cBackslashes); ++i)
        put(pLine, '\\');
    if (fQuoted)
        put(pLine, '"');
}

// The command interpreter's argument: copied as it is, with carets before
// the characters it acts on when it stands outside quotes.
int putInterpreter(CommandLine *pLine, const char *psz, bool fQuoted)
{
    bool fQuote = false, fMeta = false;
    for (const char *p = psz; *p; ++p) {
        fQuote |= *p == '"';
        fMeta |= isInterpreterMeta(*p);
    }
    if (fQuote && fMeta)
        return -EINVAL;
    if (fQuoted)
        put(pLine, '"');
    for (const char *p = psz; *p; ++p) {
        if (!fQuoted && isInterpreterMeta(*p))
            put(pLine, '^');
        put(pLine, *p);
    }
    if (fQuoted)
        put(pLine, '"');
    return 0;
}

}  // namespace

int spawnBuildCommandLine(const char *pachArgs, unsigned cArgs, ChildKind enmKind, bool fQuoteWild,
                          CommandLine *pLine)
{
    *pLine = {};
    if (!cArgs) {
        if (!reserve(pLine, 2))
            return -ENOMEM;
        put(pLine, '\0');
        put(pLine, '\0');
        return 0;
    }
    // Argument 0 as it is, with its zero byte.
    const char *pszArg = pachArgs + 1;
    unsigned cch = unsigned(strlen(pszArg));
    if (!reserve(pLine, cch + 1 + sizeof(kMarker)))
        return -ENOMEM;
    put(pLine, pszArg, cch + 1);
    pszArg += cch + 1;
    if (enmKind == ChildKind::LibraryAware)
        put(pLine, kMarker, sizeof(kMarker));

    for (unsigned i = 1; i < cArgs; ++i) {
        unsigned char fbFlags = static_cast<unsigned char>(pszArg[0]);
        const char *psz = pszArg + 1;
        cch = unsigned(strlen(psz));
        pszArg = psz + cch + 1;
        if (!reserve(pLine, 3 * cch + 4)) {
            free(pLine->pch);
            *pLine = {};
            return -ENOMEM;
        }
        if (enmKind == ChildKind::LibraryAware) {
            put(pLine, char((fbFlags & 0xC0) | 0x20));
            put(pLine, psz, cch + 1);
            continue;
        }
        if (i > 1)
            put(pLine, ' ');
        bool fQuoted = needsQuotes(psz, enmKind, fQuoteWild);
        if (enmKind == ChildKind::Plain) {
            putPlain(pLine, psz, fQuoted);
        } else if (int rc = putInterpreter(pLine, psz, fQuoted)) {
            free(pLine->pch);
            *pLine = {};
            return rc;
        }
    }
    unsigned cZeros = enmKind == ChildKind::LibraryAware ? 1 : 2;
    if (!reserve(pLine, cZeros)) {
        free(pLine->pch);
        *pLine = {};
        return -ENOMEM;
    }
    for (unsigned i = 0; i < cZeros; ++i)
        put(pLine, '\0');
    return 0;
}

bool spawnIsLibraryAware(const char *pachHead, unsigned cb)
{
    return cb >= kHeadMin && pachHead[0] == 'M' && pachHead[1] == 'Z' &&
           !memcmp(pachHead + kSignatureOffset, kSignature, kSignatureSize) && pachHead[kVersionOffset] >= '0' &&
           pachHead[kVersionOffset] <= '9';
}

}  // namespace corvx0
