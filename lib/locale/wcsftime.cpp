// wcsftime: strftime through the multibyte form of the format. strftime
// gets the whole buffer of maxsize characters of at most MB_CUR_MAX bytes
// each; the conversion back into the caller's maxsize characters decides
// whether the text and its NUL fit.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

size_t wcsftime(wchar_t *ws, size_t maxsize, const wchar_t *wformat, const struct tm *tm)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    const wchar_t *pwsz = wformat;
    const size_t cchFormat = wcsrtombs(nullptr, &pwsz, 0, &state);
    if (cchFormat == (size_t)-1)
        return 0;
    const size_t cbMax = MB_CUR_MAX;
    if (maxsize > 0xFFFFFFFFu / cbMax) {
        errno = EINVAL;
        return 0;
    }
    char *pszFormat = static_cast<char *>(malloc(cchFormat + 1));
    char *pszText = static_cast<char *>(malloc(maxsize * cbMax + 1));
    size_t cwc = 0;
    if (pszFormat && pszText) {
        pwsz = wformat;
        memset(&state, 0, sizeof state);
        wcsrtombs(pszFormat, &pwsz, cchFormat + 1, &state);
        if (strftime(pszText, maxsize * cbMax, pszFormat, tm) == 0) {
            if (maxsize > 0)  // an empty text, or none that fits
                ws[0] = L'\0';
        } else {
            const char *psz = pszText;
            memset(&state, 0, sizeof state);
            const size_t cwcText = mbsrtowcs(ws, &psz, maxsize, &state);
            if (cwcText != (size_t)-1 && psz == nullptr)
                cwc = cwcText;
        }
    }
    free(pszText);
    free(pszFormat);
    return cwc;
}
