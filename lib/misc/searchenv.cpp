// File search along the lists of environment variables: the entries of a
// list are separated by ';' or ':' (a ':' right behind a letter that
// starts an entry is a drive and belongs to it); each candidate must be a
// regular file that passes the access test, by itself or with one of the
// suffixes of a ';'-separated list. Every failure leaves the buffer empty.
#include <errno.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFlagExecute = 0x01;      // the execution test, else the read test
constexpr int kFlagNotItself = 0x02;    // do not try the name by itself first
constexpr size_t kSearchenvSize = 260;

inline bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

int failWith(char *pszBuf, size_t cbBuf, int iErrno)
{
    if (pszBuf && cbBuf)
        *pszBuf = '\0';
    errno = iErrno;
    return -1;
}

// The suffixes of a list one after the other, empty ones skipped.
class SuffixList {
public:
    explicit SuffixList(const char *psz) : psz_(psz ? psz : "") {}
    bool next(const char **ppch, size_t *pcch)
    {
        while (*psz_ == ';')
            ++psz_;
        if (!*psz_)
            return false;
        *ppch = psz_;
        while (*psz_ && *psz_ != ';')
            ++psz_;
        *pcch = size_t(psz_ - *ppch);
        return true;
    }

private:
    const char *psz_;
};

// The entries of a search list one after the other.
class SearchList {
public:
    explicit SearchList(const char *psz) : psz_(psz) {}
    bool next(const char **ppch, size_t *pcch)
    {
        while (*psz_ == ';' || *psz_ == ':' || isBlank(*psz_))
            ++psz_;
        if (!*psz_)
            return false;
        const char *pchStart = psz_;
        if (((*psz_ >= 'a' && *psz_ <= 'z') || (*psz_ >= 'A' && *psz_ <= 'Z')) && psz_[1] == ':')
            psz_ += 2;
        while (*psz_ && *psz_ != ';' && *psz_ != ':')
            ++psz_;
        const char *pchEnd = psz_;
        while (pchEnd > pchStart && isBlank(pchEnd[-1]))
            --pchEnd;
        *ppch = pchStart;
        *pcch = size_t(pchEnd - pchStart);
        return true;
    }

private:
    const char *psz_;
};

// Whether the name in the buffer is a regular file that passes the test;
// EISDIR is noted for something else that does.
bool passes(const char *pszPath, int fFlags, int *piNoted)
{
    if (eaccess(pszPath, fFlags & kFlagExecute ? X_OK : R_OK) != 0)
        return false;
    struct stat st;
    if (stat(pszPath, &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return true;
    *piNoted = EISDIR;
    return false;
}

}  // namespace

int _searchenv2_has_suffix(const char *pszName, size_t cchName, const char *pszSuffixes)
{
    SuffixList suffixes(pszSuffixes);
    const char *pch;
    size_t cch;
    while (suffixes.next(&pch, &cch))
        if (cch < cchName && strnicmp(pszName + cchName - cch, pch, cch) == 0)
            return 1;
    return 0;
}

int _searchenv2_one_file(char *pszPath, size_t cbPath, size_t cchName, int fFlags, const char *pszSuffixes)
{
    if (cchName == 0 || cchName >= cbPath)
        return failWith(pszPath, cbPath, ENOENT);
    int iNoted = ENOENT;
    pszPath[cchName] = '\0';
    if (passes(pszPath, fFlags, &iNoted))
        return 0;
    SuffixList suffixes(pszSuffixes);
    const char *pch;
    size_t cch;
    while (suffixes.next(&pch, &cch)) {
        if (cchName + cch < cbPath) {
            memcpy(pszPath + cchName, pch, cch);
            pszPath[cchName + cch] = '\0';
            if (passes(pszPath, fFlags, &iNoted))
                return 0;
        } else if (iNoted == ENOENT) {
            iNoted = EOVERFLOW;
        }
    }
    return failWith(pszPath, cbPath, iNoted);
}

int _searchenv2_value(const char *pszList, const char *pszName, int fFlags, const char *pszSuffixes, char *pszBuf,
                      size_t cbBuf)
{
    if (!pszName || !pszBuf || !cbBuf)
        return failWith(pszBuf, cbBuf, EINVAL);
    *pszBuf = '\0';
    if (!*pszName)
        return failWith(pszBuf, cbBuf, ENOENT);
    const size_t cchName = strlen(pszName);
    if (pszSuffixes && _searchenv2_has_suffix(pszName, cchName, pszSuffixes))
        pszSuffixes = nullptr;
    if (cchName >= cbBuf)
        return failWith(pszBuf, cbBuf, EOVERFLOW);
    if (!(fFlags & kFlagNotItself)) {
        memcpy(pszBuf, pszName, cchName + 1);
        if (_searchenv2_one_file(pszBuf, cbBuf, cchName, fFlags, pszSuffixes) == 0)
            return 0;
        if (errno == EOVERFLOW)
            return failWith(pszBuf, cbBuf, EOVERFLOW);
    }
    if (!pszList)
        return failWith(pszBuf, cbBuf, ENOENT);
    SearchList entries(pszList);
    const char *pch;
    size_t cch;
    while (entries.next(&pch, &cch)) {
        if (cch + 1 + cchName >= cbBuf)
            continue;
        memcpy(pszBuf, pch, cch);
        size_t cchPath = cch;
        if (!_trslash(pszBuf, cch, 0))
            pszBuf[cchPath++] = '\\';
        memcpy(pszBuf + cchPath, pszName, cchName + 1);
        if (_searchenv2_one_file(pszBuf, cbBuf, cchPath + cchName, fFlags, pszSuffixes) == 0)
            return 0;
    }
    return failWith(pszBuf, cbBuf, ENOENT);
}

int _searchenv2(const char *pszVariable, const char *pszName, int fFlags, const char *pszSuffixes, char *pszBuf,
                size_t cbBuf)
{
    return _searchenv2_value(pszVariable ? getenv(pszVariable) : nullptr, pszName, fFlags, pszSuffixes, pszBuf,
                             cbBuf);
}

void _searchenv(const char *pszName, const char *pszVariable, char *pszBuf)
{
    _searchenv2(pszVariable, pszName, kFlagExecute, nullptr, pszBuf, kSearchenvSize);
}
