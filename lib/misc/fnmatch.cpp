// fnmatch: does a file name match a wildcard pattern, by the POSIX rules
// or, component by component, by those of the OS/2 and DOS shells.
//
// A '*' is matched by backtracking to the last '*' seen only: when the
// rest of the pattern fails, that '*' covers one more character and the
// rest is tried again. Every earlier '*' could only place the later one
// further on, where it has already been tried, so this finds what trying
// every '*' at every position finds, in time bounded by the pattern's
// length times the name's, without recursion. Under FNM_PATHNAME and in
// the OS/2 styles a '*' never crosses a separator, so each component has
// its own '*' to go back to.
#include <fnmatch.h>
#include <string.h>

#include <PellanLIBC/locale.h>

namespace {

inline bool isSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

inline bool isAsciiLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

class Matcher {
public:
    explicit Matcher(int fFlags)
        : fFlags_(fFlags),
          pauMBCS_(__libc_GLocaleCtype.mbcs ? __libc_GLocaleCtype.au2MBCSPrefixs : nullptr),
          pauchLower_(__libc_GLocaleCtype.auchLower)
    {
    }

    int match(const char *pszMask, const char *pszName) const;

private:
    bool has(int fFlag) const { return (fFlags_ & fFlag) != 0; }

    // The bytes of the character at p: 0 at the end, 2 or more for a
    // double-byte character whose bytes are all there, else 1.
    unsigned unit(const char *p) const
    {
        if (!*p)
            return 0;
        if (pauMBCS_) {
            unsigned cb = __libc_localeCharLength(pauMBCS_, static_cast<unsigned char>(*p));
            if (cb > 1) {
                for (unsigned i = 1; i < cb; ++i)
                    if (!p[i])
                        return 1;
                return cb;
            }
        }
        return 1;
    }

    bool sameByte(unsigned char a, unsigned char b) const
    {
        return a == b || (has(FNM_ANYCASE) && pauchLower_[a] == pauchLower_[b]);
    }

    // Whether the characters at m and n are equal; they take cb bytes.
    bool sameChar(const char *m, const char *n, unsigned cb) const
    {
        if (unit(n) != cb)
            return false;
        if (cb == 1)
            return sameByte(static_cast<unsigned char>(*m), static_cast<unsigned char>(*n));
        return memicmp(m, n, cb) == 0;
    }

    // The character after the end of the component at p.
    const char *pastComponent(const char *p) const
    {
        while (*p && !isSeparator(*p))
            p += unit(p);
        return *p ? p + 1 : p;
    }

    bool componentHasDot(const char *p) const
    {
        for (; *p && !isSeparator(*p); p += unit(p))
            if (*p == '.')
                return true;
        return false;
    }

    const char *colonIn(const char *p) const
    {
        if (!pauMBCS_)
            return strchr(p, ':');
        for (; *p; p += unit(p))
            if (*p == ':')
                return p;
        return nullptr;
    }

    int matchUnix(const char *m, const char *n) const;
    int bracket(const char *pszOpen, const char *n, const char **ppszAfter) const;
    int matchComponentOS2(const char *m, const char *n, bool fDot) const;

    int fFlags_;
    const unsigned char *pauMBCS_;
    const unsigned char *pauchLower_;
};

// A bracket expression at pszOpen against the character at n. Gives 0 and
// the pattern after the ']' when the character is a member (or, negated,
// is none), FNM_NOMATCH when it is not, FNM_ERROR for a double-byte member,
// and -1 when no ']' closes the expression.
int Matcher::bracket(const char *pszOpen, const char *n, const char **ppszAfter) const
{
    const char *p = pszOpen + 1;
    bool fNegated = false;
    if (*p == '!' || *p == '^') {
        fNegated = true;
        ++p;
    }
    const unsigned cbName = unit(n);
    const unsigned char uch = static_cast<unsigned char>(*n);
    bool fMember = false, fDoubleByte = false;
    // One member (after an escape) at p: its byte, or -1 for a double-byte one.
    auto member = [&](const char *&q) -> int {
        if (*q == '\\' && !has(FNM_NOESCAPE) && q[1])
            ++q;
        unsigned cb = unit(q);
        if (cb > 1) {
            q += cb;
            return -1;
        }
        return static_cast<unsigned char>(*q++);
    };
    for (bool fFirst = true;; fFirst = false) {
        if (!*p)
            return -1;
        if (*p == ']' && !fFirst)
            break;
        int iLow = member(p);
        if (!*p)
            return -1;
        int iHigh = iLow;
        if (*p == '-' && p[1] && p[1] != ']') {
            ++p;
            iHigh = member(p);
        }
        if (iLow < 0 || iHigh < 0)
            fDoubleByte = true;
        else if (cbName == 1 && uch >= iLow && uch <= iHigh)
            fMember = true;
    }
    *ppszAfter = p + 1;
    if (fDoubleByte)
        return FNM_ERROR;
    return fMember != fNegated ? 0 : FNM_NOMATCH;
}

int Matcher::matchUnix(const char *m, const char *n) const
{
    const bool fPathname = has(FNM_PATHNAME);
    const char *pszComponent = n;                      // where the name's current component starts
    const char *pszStarMask = nullptr, *pszStarName = nullptr;
    for (;;) {
        const bool fLeadingDot = *n == '.' && n == pszComponent && has(FNM_PERIOD);
        // A character that no wildcard may match here.
        const bool fShielded = !*n || (*n == '/' && fPathname) || fLeadingDot;
        switch (*m) {
        case '\0':
            if (!*n || (has(FNM_DIRPREFIX) && *n == '/'))
                return 0;
            break;
        case '*':
            if (fLeadingDot)
                break;
            while (*m == '*')
                ++m;
            pszStarMask = m;
            pszStarName = n;
            continue;
        case '?':
            if (fShielded)
                break;
            ++m;
            n += unit(n);
            continue;
        case '[': {
            if (fShielded)
                break;
            const char *pszAfter;
            int rc = bracket(m, n, &pszAfter);
            if (rc == FNM_ERROR)
                return rc;
            if (rc < 0) {                              // a literal '['
                if (*n != '[')
                    break;
                ++m;
                ++n;
                continue;
            }
            if (rc != 0)
                break;
            m = pszAfter;
            n += unit(n);
            continue;
        }
        case '\\':
            if (has(FNM_NOESCAPE))
                goto literal;
            if (m[1] == '?' || m[1] == '*') {
                if (*n != m[1])
                    break;
                m += 2;
                ++n;
                continue;
            }
            ++m;                                       // the next character keeps its meaning
            continue;
        case '/':
            if (*n == '/') {
                ++m;
                ++n;
                if (fPathname) {                       // the components are paired now
                    pszComponent = n;
                    pszStarMask = nullptr;
                }
                continue;
            }
            if (!*n && has(FNM_DIRPREFIX) && !m[1])
                return 0;
            break;
        default:
        literal: {
            unsigned cb = unit(m);
            if (!*n || !sameChar(m, n, cb))
                break;
            m += cb;
            n += cb;
            continue;
        }
        }
        // No match here: the last '*' covers one more character.
        if (!pszStarMask || !*pszStarName || (fPathname && *pszStarName == '/'))
            return FNM_NOMATCH;
        pszStarName += unit(pszStarName);
        m = pszStarMask;
        n = pszStarName;
    }
}

// One component of the mask at m against the name's component at n, which
// holds a '.' when fDot is set; both are read up to their separators.
int Matcher::matchComponentOS2(const char *m, const char *n, bool fDot) const
{
    const bool fDOS = (fFlags_ & FNM_STYLE_MASK) == FNM_STYLE_DOS;
    const char *pszStarMask = nullptr, *pszStarName = nullptr;
    for (;;) {
        const bool fEnd = !*n || isSeparator(*n);
        switch (*m) {
        case '\0':
            if (!*n || (has(FNM_DIRPREFIX) && isSeparator(*n)))
                return 0;
            break;
        case '/':
        case '\\':
            if (isSeparator(*n) || (has(FNM_DIRPREFIX) && !*n && !m[1]))
                return 0;
            break;
        case '*':
            while (*m == '*')
                ++m;
            pszStarMask = m;
            pszStarName = n;
            continue;
        case '?':                                      // one character, but never a '.'
            ++m;
            if (*n != '.' && !fEnd)
                n += unit(n);
            continue;
        case '.':
            if (*n == '.') {
                ++m;
                ++n;
                continue;
            }
            if (fEnd && !fDot) {                       // "name." and "*.*" match "name"
                ++m;
                continue;
            }
            break;
        default: {
            unsigned cb = unit(m);
            if (fEnd || !sameChar(m, n, cb))
                break;
            m += cb;
            n += cb;
            continue;
        }
        }
        if (!pszStarMask || !*pszStarName || isSeparator(*pszStarName) || (fDOS && *pszStarName == '.'))
            return FNM_NOMATCH;
        pszStarName += unit(pszStarName);
        m = pszStarMask;
        n = pszStarName;
    }
}

int Matcher::match(const char *m, const char *n) const
{
    bool fMaskDrive = isAsciiLetter(m[0]) && m[1] == ':';
    bool fNameDrive = isAsciiLetter(n[0]) && n[1] == ':';
    if (fMaskDrive != fNameDrive)
        return FNM_NOMATCH;
    if (fMaskDrive) {
        if (!sameByte(static_cast<unsigned char>(m[0]), static_cast<unsigned char>(n[0])))
            return FNM_NOMATCH;
        m += 2;
        n += 2;
    }
    if (colonIn(m) || colonIn(n))
        return FNM_ERROR;

    const int iStyle = fFlags_ & FNM_STYLE_MASK;
    if (iStyle == FNM_STYLE_POSIX) {
        if (n[0] == '/' && n[1] == '/') {
            for (int i = 0; i < 2; ++i) {
                if (*m == '\\' && m[1] == '/')
                    ++m;
                if (*m != '/')
                    return FNM_NOMATCH;
                ++m;
            }
            n += 2;
        }
        return matchUnix(m, n);
    }

    if (isSeparator(n[0]) && isSeparator(n[1])) {
        if (!isSeparator(m[0]) || !isSeparator(m[1]))
            return FNM_NOMATCH;
        m += 2;
        n += 2;
    }
    while (*m || (*n && !has(FNM_DIRPREFIX))) {
        if (iStyle != FNM_STYLE_OS2 && iStyle != FNM_STYLE_DOS)
            return FNM_ERROR;
        if (int rc = matchComponentOS2(m, n, componentHasDot(n)))
            return rc;
        m = pastComponent(m);
        n = pastComponent(n);
    }
    return 0;
}

}  // namespace

int fnmatch(const char *pszMask, const char *pszName, int fFlags)
{
    return Matcher(fFlags).match(pszMask, pszName);
}
