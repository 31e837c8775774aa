// _trslash: does a path end with a separator that is a character of its
// own, not the trail byte of a double-byte character? The path is walked
// by characters of the current locale from its start.
#include <io.h>
#include <PellanLIBC/locale.h>

namespace {

bool isSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

}  // namespace

extern "C" int _trslash(const char *pszName, size_t cch, int iMode)
{
    if (iMode == 0) {
        if (cch == 0)
            return 0;
        const char chLast = pszName[cch - 1];
        if (!isSeparator(chLast) && chLast != ':')
            return 0;
        if (cch == 1)
            return chLast == ':' || isSeparator(chLast);
    } else if (iMode == 1) {
        if (cch < 2 || !isSeparator(pszName[cch - 1]))
            return 0;
    } else {
        return 0;
    }
    const unsigned char *pau2 = __libc_GLocaleCtype.au2MBCSPrefixs;
    for (size_t off = 0; off < cch;) {
        const unsigned cb = __libc_localeCharLength(pau2, static_cast<unsigned char>(pszName[off]));
        if (cb >= 2) {
            if (off + cb == cch - 1)
                return 1;
            if (off + cb >= cch)
                return 0;
            off += cb;
            continue;
        }
        if (off == cch - 2) {
            const char ch = pszName[off];
            return iMode == 0 || !(isSeparator(ch) || ch == ':');
        }
        off++;
    }
    return 0;
}
