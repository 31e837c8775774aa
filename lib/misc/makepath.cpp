// _makepath: a path put together from a drive, a directory, a file name
// and an extension, cut at 259 characters.
#include <stdlib.h>
#include <string.h>

#include "misc/path_component.h"

namespace {

// Output appends each part to the caller's buffer and keeps it terminated after every step.
// Nothing checks the buffer's size, so it must hold 260 bytes.
constexpr size_t kLongest = 259;

class Output {
public:
    explicit Output(char *psz) : psz_(psz) {}
    void put(const char *pch, size_t cch)
    {
        // The length never exceeds kLongest, so the subtraction cannot wrap. With 250 characters
        // held, a part of 20 is cut to 9.
        if (cch > kLongest - cch_)
            cch = kLongest - cch_;
        memcpy(psz_ + cch_, pch, cch);
        cch_ += cch;
        psz_[cch_] = '\0';
    }
    void put(const char *psz) { put(psz, strlen(psz)); }
    void put(char ch) { put(&ch, 1); }

private:
    char *psz_;
    size_t cch_ = 0;
};

}  // namespace

void _makepath(char *pszDst, const char *pszDrive, const char *pszDir, const char *pszName, const char *pszExt)
{
    Output out(pszDst);
    // Leaves an empty string when every part is null or empty.
    out.put("", 0);
    if (pszDrive && *pszDrive) {
        out.put(pszDrive[0]);
        out.put(':');
    }
    if (pszDir && *pszDir) {
        out.put(pszDir);
        const unsigned char *pau = corvx0::pathMBCSTable();
        bool fEndsInSep = false, fBackslash = false;
        for (const char *p = pszDir; unsigned cb = corvx0::pathCharBytes(pau, p); p += cb) {
            fEndsInSep = cb == 1 && corvx0::isPathSeparator(*p);
            fBackslash |= cb == 1 && *p == '\\';
        }
        // The added separator follows the directory's style: "a/b" gets '/', while "a\b" or a
        // mixed "a\b/c" gets '\'.
        if (!fEndsInSep)
            out.put(fBackslash ? '\\' : '/');
    }
    if (pszName)
        out.put(pszName);
    if (pszExt && *pszExt) {
        if (*pszExt != '.')
            out.put('.');
        out.put(pszExt);
    }
}
