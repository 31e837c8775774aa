// _abspath: a path made absolute and folded ('.' dropped, '..' taken back
// to its root) without looking at the file system but for the current
// directory. Both separators are read; the one written is '/' (or '\'
// when Unix features are off). The root the path starts with (a drive, a
// UNC server and share, /PIPE/, /dev/NAME, '/') is never climbed above.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/pathrewrite.h>

#include "misc/path_component.h"

namespace {

bool isSep(char ch)
{
    return ch == '/' || ch == '\\';
}

bool isLetter(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

char upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

// The destination, filled with room for the terminator checked before
// every write.
class Output {
public:
    Output(char *psz, size_t cb, char chSep) : psz_(psz), cb_(cb), chSep_(chSep) {}

    bool put(const char *pch, size_t cch)
    {
        if (cch_ + cch + 1 > cb_)
            return false;
        memcpy(psz_ + cch_, pch, cch);
        cch_ += cch;
        return true;
    }
    bool put(char ch) { return put(&ch, 1); }
    bool sep() { return put(chSep_); }
    // Text from elsewhere (a current directory) with its separators made ours.
    bool putPath(const char *psz)
    {
        size_t cch = strlen(psz);
        if (!put(psz, cch))
            return false;
        for (size_t i = cch_ - cch; i < cch_; ++i)
            if (isSep(psz_[i]))
                psz_[i] = chSep_;
        return true;
    }
    bool endsInSep() const { return cch_ && psz_[cch_ - 1] == chSep_; }
    size_t length() const { return cch_; }
    void cut(size_t cch) { cch_ = cch; }
    const char *text() const { return psz_; }
    void finish() { psz_[cch_] = '\0'; }

private:
    char *psz_;
    size_t cb_;
    size_t cch_ = 0;
    char chSep_;
};

const unsigned char *mbcsTable()
{
    return __libc_GLocaleCtype.mbcs ? __libc_GLocaleCtype.au2MBCSPrefixs : nullptr;
}

// The end of the component at p: the next separator or the end, stepping
// over whole characters.
const char *componentEnd(const char *p)
{
    const unsigned char *pau = mbcsTable();
    for (;;) {
        unsigned cb = corvx0::pathCharBytes(pau, p);
        if (!cb || (cb == 1 && isSep(*p)))
            return p;
        p += cb;
    }
}

const char *skipSeps(const char *p)
{
    while (isSep(*p))
        ++p;
    return p;
}

// The root length of a current directory: "X:/" 3 ("X:" 2), the
// "//server/share/" part of a UNC directory, else 1.
size_t rootOfDirectory(const char *psz)
{
    if (isLetter(psz[0]) && psz[1] == ':')
        return isSep(psz[2]) ? 3 : 2;
    if (isSep(psz[0]) && isSep(psz[1]) && psz[2] && !isSep(psz[2])) {
        const char *p = componentEnd(psz + 2);  // the server
        if (isSep(*p)) {
            p = componentEnd(p + 1);  // the share
            if (isSep(*p))
                ++p;
        }
        return size_t(p - psz);
    }
    return 1;
}

bool matchesWord(const char *p, const char *pszLower, size_t cch)
{
    for (size_t i = 0; i < cch; ++i)
        if (p[i] == '\0' || (p[i] | 0x20) != pszLower[i])
            return false;
    return true;
}

// Writes the root of pszSrc and moves *pp past it; *pcchRoot is its length.
int writeRoot(Output &out, const char *pszSrc, const char **pp, size_t *pcchRoot)
{
    const char *p = pszSrc;
    if (isSep(p[0]) && isSep(p[1]) && p[2] && !isSep(p[2])) {
        // UNC: the server, then the share, copied as they are.
        if (!out.sep() || !out.sep())
            return ERANGE;
        const char *pEnd = componentEnd(p + 2);
        if (!out.put(p + 2, size_t(pEnd - (p + 2))))
            return ERANGE;
        p = pEnd;
        if (isSep(*p)) {
            p = skipSeps(p);
            pEnd = componentEnd(p);
            if (!out.sep() || !out.put(p, size_t(pEnd - p)))
                return ERANGE;
            p = pEnd;
            if (isSep(*p)) {
                if (!out.sep())
                    return ERANGE;
                p = skipSeps(p);
            }
        }
        *pcchRoot = out.length();
        *pp = p;
        return 0;
    }
    if (isSep(p[0]) && isSep(p[1]))  // "//" and more separators or the end: one
        ++p;
    if (isSep(p[0])) {
        if (matchesWord(p + 1, "pipe", 4) && isSep(p[5])) {
            if (!out.sep() || !out.put("PIPE", 4) || !out.sep())
                return ERANGE;
            *pcchRoot = 6;
            *pp = p + 6;
            return 0;
        }
        if (matchesWord(p + 1, "dev", 3) && isSep(p[4])) {
            const char *pName = p + 5;
            const char *pEnd = componentEnd(pName);
            size_t cch = size_t(pEnd - pName);
            if (!*pEnd && cch >= 1 && cch <= 8 && strcmp(pName, ".") && strcmp(pName, "..")) {
                if (!out.sep() || !out.put(p + 1, 3) || !out.sep())
                    return ERANGE;
                *pcchRoot = 5;
                *pp = pName;
                return 0;
            }
        }
        char chDrive = 0;
        if (__libc_PathRewrite(p, nullptr, 0) > 0 || __libc_gcchUnixRoot || __libc_Back_fsDriveDefaultGet(&chDrive)) {
            if (!out.sep())
                return ERANGE;
            *pcchRoot = 1;
        } else {
            if (!out.put(chDrive) || !out.put(':') || !out.sep())
                return ERANGE;
            *pcchRoot = 3;
        }
        *pp = skipSeps(p);
        return 0;
    }
    char szDir[262];
    if (isLetter(p[0]) && p[1] == ':') {
        if (isSep(p[2])) {
            if (!out.put(upper(p[0])) || !out.put(':') || !out.sep())
                return ERANGE;
            *pcchRoot = 3;
            *pp = skipSeps(p + 2);
            return 0;
        }
        int rc = __libc_Back_fsDirCurrentGet(szDir, sizeof(szDir), p[0], 0);
        if (rc == -ERANGE)
            return ERANGE;
        if (rc) {
            if (!out.put(p, 2))
                return ERANGE;
            *pcchRoot = 2;
        } else {
            if (!out.putPath(szDir) || (!out.endsInSep() && p[2] && !out.sep()))
                return ERANGE;
            *pcchRoot = 3;
        }
        *pp = p + 2;
        return 0;
    }
    // Relative: below the current directory of the current drive, or left
    // relative when it cannot be had.
    int rc = __libc_Back_fsDirCurrentGet(szDir, sizeof(szDir), 0, 0);
    if (rc == -ERANGE)
        return ERANGE;
    *pcchRoot = 0;
    if (!rc) {
        if (!out.putPath(szDir) || (!out.endsInSep() && !out.sep()))
            return ERANGE;
        *pcchRoot = rootOfDirectory(out.text());
        if (*pcchRoot > out.length())
            *pcchRoot = out.length();
    }
    *pp = p;
    return 0;
}

// The components after the root: '.' dropped, '..' taking back the last
// one unless at the root (or copied when there is no root), names copied.
int writeComponents(Output &out, const char *p, size_t cchRoot)
{
    bool fEndsInDots = false;
    for (p = skipSeps(p); *p;) {
        const char *pEnd = componentEnd(p);
        size_t cch = size_t(pEnd - p);
        bool fDot = cch == 1 && p[0] == '.';
        bool fDotDot = cch == 2 && p[0] == '.' && p[1] == '.';
        fEndsInDots = fDot || fDotDot;
        if (fDotDot && cchRoot) {
            size_t cchOut = out.length();
            if (cchOut > cchRoot) {
                if (out.endsInSep())
                    --cchOut;
                const char *psz = out.text();
                while (cchOut > cchRoot && psz[cchOut - 1] != '/' && psz[cchOut - 1] != '\\')
                    --cchOut;
                out.cut(cchOut);
            }
        } else if (!fDot) {
            if (!out.put(p, cch))
                return ERANGE;
            if (isSep(*pEnd) && !out.sep())
                return ERANGE;
        }
        p = skipSeps(pEnd);
    }
    if (fEndsInDots && out.endsInSep() && out.length() > cchRoot)
        out.cut(out.length() - 1);
    return 0;
}

}  // namespace

extern "C" int _abspath(char *pszDst, const char *pszSrc, int cbDst)
{
    size_t cb = cbDst > 0 ? size_t(cbDst) : 0;
    // A source inside the destination is read from a copy of its own size.
    char achCopy[264];
    char *pszCopy = nullptr;
    if (pszSrc >= pszDst && pszSrc < pszDst + cb) {
        size_t cchSrc = strlen(pszSrc) + 1;
        pszCopy = cchSrc <= sizeof(achCopy) ? achCopy : static_cast<char *>(malloc(cchSrc));
        if (!pszCopy) {
            errno = ENOMEM;
            return -1;
        }
        memcpy(pszCopy, pszSrc, cchSrc);
        pszSrc = pszCopy;
    }
    int rc = 0;
    if (!*pszSrc) {
        rc = EINVAL;
    } else {
        Output out(pszDst, cb, __libc_gfNoUnix ? '\\' : '/');
        const char *p = pszSrc;
        size_t cchRoot = 0;
        rc = writeRoot(out, pszSrc, &p, &cchRoot);
        if (!rc)
            rc = writeComponents(out, p, cchRoot);
        if (!rc)
            out.finish();
    }
    if (pszCopy && pszCopy != achCopy)
        free(pszCopy);
    if (rc) {
        if (cb)
            pszDst[0] = '\0';
        errno = rc;
        return -1;
    }
    return 0;
}
