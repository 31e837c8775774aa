// The pieces setlocale builds a category from: the tables of LC_CTYPE and
// LC_COLLATE from a conversion object, the texts of the other categories
// from a locale object, and their release.
#ifndef LIB_LOCALE_SETLOCALE_BUILD_H
#define LIB_LOCALE_SETLOCALE_BUILD_H

#include <string.h>

#include <PellanLIBC/locale.h>
#include <PellanLIBC/logging.h>

#define LOCALE_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_LOCALE, __func__, __VA_ARGS__)

namespace corvx0 {

// The names of the C locale, which are never freed.
extern char gszLocaleC[];
extern char gszLocalePOSIX[];

inline bool isCLocale(const char *pszLocale)
{
    return pszLocale[0] == 'C' ? !pszLocale[1] : strcmp(pszLocale, "POSIX") == 0;
}

// The ctype record of the code page of uobj (named pszCodepage); lobj is
// needed for the case maps. 0 or a negated errno value.
int localeCtypeBuild(__libc_LocaleCtype *pCtype, UconvObject uobj, LocaleObject lobj, const char *pszCodepage);
// The collate record; keeps both objects in it for a multibyte code page
// (then it returns 1), else uses them only while it runs.
int localeCollateDo(const char *pszLocale, __libc_LocaleCollate *pCollate, UconvObject uobj, LocaleObject lobj);

// A UCS-2 string as a heap string of the code page: 0 or a negated errno.
int convert_ucs(UconvObject uobj, const UniChar *puc, char **ppsz);
// Locale item iItem as a heap string of the code page.
int query_item(LocaleObject lobj, UconvObject uobj, int iItem, char **ppsz);
// Items iFirst.. into the cItems strings at papsz.
int query_array(LocaleObject lobj, UconvObject uobj, int iFirst, int cItems, char **papsz);

int localeNumericDo(__libc_localeLconv *pLconv, const char *pszLocale, UconvObject uobj, LocaleObject lobj);
int localeMonetaryDo(__libc_localeLconv *pLconv, const char *pszLocale, const char *pszModifier, UconvObject uobj,
                     LocaleObject lobj);
int localeTimeDo(__libc_LocaleTime *pTime, const char *pszLocale, UconvObject uobj, LocaleObject lobj);
int localeMsgDo(__libc_localeMsg *pMsg, const char *pszLocale, UconvObject uobj, LocaleObject lobj);

void localeNumericFree(__libc_localeLconv *pLconv);
void localeMonetaryFree(__libc_localeLconv *pLconv);
void localeTimeFree(__libc_LocaleTime *pTime);
void localeMsgFree(__libc_localeMsg *pMsg);
void localeObjectsFree(UconvObject *puobj, LocaleObject *plobj);

}  // namespace corvx0

#endif
