// basename: the last component of a path, trailing separators ignored,
// in a static buffer.
#include <libgen.h>
#include <string.h>

#include "misc/path_buffer.h"
#include "misc/path_component.h"

namespace {

// One forward scan, a whole character at a time so that a byte inside a multibyte character is not
// taken for a separator, marks the last name's start and end; that span is then copied out.
char *g_pszBasename;

}  // namespace

char *basename(const char *pszPath)
{
    if (!pszPath || !*pszPath)
        return corvx0::intoStaticPathBuffer(g_pszBasename, ".", 1);
    const bool fDrive = corvx0::hasDrivePrefix(pszPath);
    const char *pszRest = fDrive ? pszPath + 2 : pszPath;
    const unsigned char *pau = corvx0::pathMBCSTable();
    const char *pchStart = nullptr, *pchEnd = nullptr;
    bool fInName = false;
    for (const char *p = pszRest;;) {
        unsigned cb = corvx0::pathCharBytes(pau, p);
        if (!cb)
            break;
        if (cb == 1 && corvx0::isPathSeparator(*p)) {
            fInName = false;
        } else {
            // The start moves just at a name's first character, so "a/bc/" ends with the start at
            // b and the end behind c.
            if (!fInName)
                pchStart = p;
            fInName = true;
            pchEnd = p + cb;
        }
        p += cb;
    }
    if (!pchStart) {
        if (fDrive)     // "c:" and "c:/" stay as they are
            return corvx0::intoStaticPathBuffer(g_pszBasename, pszPath, *pszRest ? 3 : 2);
        // Only separators were read, so "///" gives "/".
        return corvx0::intoStaticPathBuffer(g_pszBasename, "/", 1);
    }
    return corvx0::intoStaticPathBuffer(g_pszBasename, pchStart, size_t(pchEnd - pchStart));
}
