/* The records of the current locale that the library's locale-dependent
   code reads without locking: the character tables and the multibyte
   codec of LC_CTYPE, the collation tables of LC_COLLATE, the wide
   character tables and MB_CUR_MAX; and the conversions between a code
   page and UCS-2 over a conversion object of the Unicode API.

   Every record starts with the values of the C locale; setlocale fills
   the same variables for other locales. Internal to the library; the
   records and the conversions are exported. */
#ifndef _PELLANLIBC_LOCALE_H_
#define _PELLANLIBC_LOCALE_H_

#include <locale.h>
#include <os2/unicode.h>
#include <sys/cdefs.h>
#include <sys/smutex.h>
#include <wchar.h>

__BEGIN_DECLS

/* ---- LC_CTYPE ------------------------------------------------------------ */

/* The multibyte codec of a code page: the conversions between its
   multibyte characters and wide characters. (size_t)-1 is an error (errno
   set), (size_t)-2 an incomplete character. */
typedef struct __libc_localeCTypeFuncs {
    /* Non-zero when ps is null or in the initial state. */
    int (*pfnmbsinit)(const mbstate_t *ps);
    /* One character from at most n bytes of s: 0 for NUL, else the bytes
       used. A null s resets the state. */
    size_t (*pfnmbrtowc)(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps);
    /* At most nms bytes of *src into at most len wide characters; a null
       dst only counts. At NUL *src becomes null. */
    size_t (*pfnmbsnrtowcs)(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps);
    /* One character into s; a null s gives the length of the reset
       sequence. */
    size_t (*pfnwcrtomb)(char *s, wchar_t wc, mbstate_t *ps);
    /* At most nwc wide characters of *src into at most len bytes; a null
       dst only counts. At NUL *src becomes null. */
    size_t (*pfnwcsnrtombs)(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps);
} __libc_localeCTypeFuncs;

/* A range of the reverse map from UCS-2 characters at or above 0x80 to
   single bytes: auch[i] is the byte of character usStart + i (0 where
   none), for i below cChars. */
#define __LIBC_SBCS_RANGE_CHARS 28
#define __LIBC_SBCS_RANGES      8
typedef struct __libc_localeSBCSRange {
    unsigned short usStart;
    unsigned short cChars;
    unsigned char  auch[__LIBC_SBCS_RANGE_CHARS];
} __libc_localeSBCSRange;

/* The character tables of LC_CTYPE. */
typedef struct __libc_LocaleCtype {
    unsigned char auchUpper[256];           /* upper-case mapping of each byte */
    unsigned char auchLower[256];           /* lower-case mapping of each byte */
    unsigned int  aufType[256];             /* class word of each byte (layout of ___wctype) */
    unsigned char au2MBCSPrefixs[64];       /* 2-bit character length per byte, see below */
    unsigned short aucUnicode[256];         /* UCS-2 character of each byte; 0xFFFF: none by itself */
    unsigned char auchToSBCS0To128[128];    /* the byte of each UCS-2 character below 0x80 */
    __libc_localeSBCSRange aSBCSs[__LIBC_SBCS_RANGES];
    unsigned int  cSBCSs;                   /* ranges of aSBCSs in use */
    __libc_localeCTypeFuncs CtypeFuncs;     /* the codec of the code page */
    UconvObject   uobj;                     /* conversion object of the code page; null in C */
    LocaleObject  lobj;                     /* locale object, kept for multibyte code pages */
    unsigned char mbcs;                     /* longest character in bytes when above 1, else 0 */
    char          szCodeSet[32];            /* name of the code set */
} __libc_LocaleCtype;

extern __LIBC_EXPORT __libc_LocaleCtype __libc_GLocaleCtype;
extern __LIBC_EXPORT const __libc_LocaleCtype __libc_GLocaleCtypeDefault;

/* ---- LC_COLLATE ---------------------------------------------------------- */

typedef struct __libc_LocaleCollate {
    unsigned char auchWeight[256];          /* collation rank of each byte */
    unsigned char au2MBCSPrefixs[64];       /* as in the ctype record */
    UconvObject   uobj;                     /* kept for multibyte code pages, */
    LocaleObject  lobj;                     /* which collate through the Unicode API */
    unsigned char mbcs;                     /* as in the ctype record */
} __libc_LocaleCollate;

extern __LIBC_EXPORT __libc_LocaleCollate __libc_gLocaleCollate;
extern __LIBC_EXPORT const __libc_LocaleCollate __libc_gLocaleCollateDefault;

/* au2MBCSPrefixs holds a 2-bit code for each byte value b, in byte b / 4
   at bit (b mod 4) * 2: the length in bytes of a character that starts
   with b (1 for a character of one byte, 2 or 3 for a lead byte), 0 when
   b starts no character. */
static inline unsigned __libc_localeCharLength(const unsigned char *pau2MBCSPrefixs, unsigned char b)
{
    return (pau2MBCSPrefixs[b >> 2] >> ((b & 3) * 2)) & 3;
}

static inline void __libc_localeSetCharLength(unsigned char *pau2MBCSPrefixs, unsigned char b, unsigned cch)
{
    unsigned shift = (b & 3) * 2;
    pau2MBCSPrefixs[b >> 2] = (unsigned char)((pau2MBCSPrefixs[b >> 2] & ~(3u << shift)) | ((cch & 3) << shift));
}

/* ---- LC_NUMERIC and LC_MONETARY ------------------------------------------ */

/* The numeric and monetary conventions, with the currency string of
   nl_langinfo and whether the strings are static. */
typedef struct __libc_localeLconv {
    struct lconv s;
    char         *pszCrncyStr;
    int           fNumericConsts;           /* the numeric strings are static */
    int           fMonetaryConsts;          /* the monetary strings and pszCrncyStr are static */
} __libc_localeLconv;

extern __LIBC_EXPORT __libc_localeLconv __libc_gLocaleLconv;
extern __LIBC_EXPORT const __libc_localeLconv __libc_gLocaleLconvDefault;

/* ---- LC_TIME ------------------------------------------------------------- */

/* The names and formats of dates and times; all strings static when
   fConsts is set. */
typedef struct __libc_LocaleTime {
    char *smonths[12];                      /* "Jan" .. "Dec" */
    char *lmonths[12];                      /* "January" .. "December" */
    char *swdays[7];                        /* "Sun" .. "Sat" */
    char *lwdays[7];                        /* "Sunday" .. "Saturday" */
    char *date_time_fmt;
    char *date_fmt;
    char *time_fmt;
    char *am;
    char *pm;
    char *ampm_fmt;
    char *era;
    char *era_date_fmt;
    char *era_date_time_fmt;
    char *era_time_fmt;
    char *alt_digits;
    char *datesep;
    char *timesep;
    char *listsep;
    int   fConsts;
} __libc_LocaleTime;

extern __LIBC_EXPORT __libc_LocaleTime __libc_gLocaleTime;
extern __LIBC_EXPORT const __libc_LocaleTime __libc_gLocaleTimeDefault;

/* ---- LC_MESSAGES --------------------------------------------------------- */

typedef struct __libc_localeMsg {
    char *pszYesExpr;
    char *pszNoExpr;
    char *pszYesStr;
    char *pszNoStr;
    int   fConsts;                          /* all four strings static */
} __libc_localeMsg;

extern __LIBC_EXPORT __libc_localeMsg __libc_gLocaleMsg;
extern __LIBC_EXPORT const __libc_localeMsg __libc_gLocaleMsgDefault;

/* ---- Wide characters ----------------------------------------------------- */

/* The wide character tables: a character wc is looked up here when
   (wc & uMask) is 0, otherwise with ___wctype. */
typedef struct __libc_localeWCType {
    unsigned short awcUpper[256];           /* upper-case mapping of U+0000 to U+00FF */
    unsigned short awcLower[256];           /* lower-case mapping */
    unsigned int   aufType[256];            /* class words */
    unsigned int   uMask;                   /* a character with any of these bits is not in the tables */
} __libc_localeWCType;

extern __LIBC_EXPORT __libc_localeWCType __libc_GLocaleWCtype;

/* The largest number of bytes of a multibyte character (MB_CUR_MAX). */
extern __LIBC_EXPORT int __mb_cur_max;

/* The class word, upper and lower case of a character outside the wide
   tables, from the Unicode API. */
__LIBC_EXPORT unsigned ___wctype(unsigned wc);
__LIBC_EXPORT unsigned ___towupper(unsigned wc);
__LIBC_EXPORT unsigned ___towlower(unsigned wc);

/* ---- The codec of the C locale ------------------------------------------- */

/* Every byte is the character of the same value and every wide character
   below 256 the byte of the same value. */
__LIBC_EXPORT int __libc_locale_none_mbsinit(const mbstate_t *ps);
__LIBC_EXPORT size_t __libc_locale_none_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps);
__LIBC_EXPORT size_t __libc_locale_none_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps);
__LIBC_EXPORT size_t __libc_locale_none_wcrtomb(char *s, wchar_t wc, mbstate_t *ps);
__LIBC_EXPORT size_t __libc_locale_none_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps);

/* ---- The codec over the Unicode API and the UTF-8 codec -------------------- */

__LIBC_EXPORT int libuni_mbsinit(const mbstate_t *ps);
__LIBC_EXPORT size_t libuni_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps);
__LIBC_EXPORT size_t libuni_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps);
__LIBC_EXPORT size_t libuni_wcrtomb(char *s, wchar_t wc, mbstate_t *ps);
__LIBC_EXPORT size_t libuni_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps);

__LIBC_EXPORT int _UTF8_mbsinit(const mbstate_t *ps);
__LIBC_EXPORT size_t _UTF8_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps);
__LIBC_EXPORT size_t _UTF8_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps);
__LIBC_EXPORT size_t _UTF8_wcrtomb(char *s, wchar_t wc, mbstate_t *ps);
__LIBC_EXPORT size_t _UTF8_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps);

/* Store the codec of a kind of code page into a ctype record's table. */
__LIBC_EXPORT void __libc_localeFuncsDefault(__libc_localeCTypeFuncs *pFuncs);
__LIBC_EXPORT void __libc_localeFuncsSBCS(__libc_localeCTypeFuncs *pFuncs);
__LIBC_EXPORT void __libc_localeFuncsDBCS(__libc_localeCTypeFuncs *pFuncs);
__LIBC_EXPORT void __libc_localeFuncsMBCS(__libc_localeCTypeFuncs *pFuncs);
__LIBC_EXPORT void __libc_localeFuncsUCS2(__libc_localeCTypeFuncs *pFuncs);
__LIBC_EXPORT void __libc_localeFuncsUTF8(__libc_localeCTypeFuncs *pFuncs);

/* ---- setlocale's state and building blocks ------------------------------- */

/* The names in force, indexed by category + 1 (entry 0: LC_ALL), and the
   lock of the exchange. */
typedef struct __libc_LocaleGlobal {
    char *apszNames[7];
    _smutex lock;
} __libc_LocaleGlobal;

/* What setlocale builds before it installs it, and afterwards what it
   replaced. */
typedef struct __libc_LocaleTemp {
    int afProcessed[6];                     /* indexed by category */
    char *apszNames[7];                     /* indexed by category + 1 */
    __libc_LocaleCollate Collate;
    __libc_LocaleCtype Ctype;
    __libc_LocaleTime Time;
    __libc_localeLconv Lconv;
    __libc_localeMsg Msg;
} __libc_LocaleTemp;

/* Creates the locale object of pszLocale and the conversion object of
   pszCodepage (the locale's default code page when null or empty); the
   name of the code page used goes to pszCodepageActual (64 bytes) when
   given. 0 or a negated errno value. */
__LIBC_EXPORT int __libc_localeCreateObjects(const char *pszLocale, const char *pszCodepage,
                                             char *pszCodepageActual, LocaleObject *plobj, UconvObject *puobj);

/* Writes the Unicode API name of a code set into cucBuf units at pucBuf:
   0, or -1 when it does not fit. */
__LIBC_EXPORT int __libc_TranslateCodepage(const char *pszCodepage, UniChar *pucBuf, size_t cucBuf);

/* The canonical charset name of the LC_CTYPE code set, by the alias list
   in /@unixroot/usr/lib/charset.alias (read once); "ASCII" when empty. */
__LIBC_EXPORT const char *__libc_locale_charset(void);

/* The collation order of two characters (pattern ranges); not reentrant. */
__LIBC_EXPORT int __collate_range_cmp(int c1, int c2);

/* The negated errno value of a Unicode API result of setlocale's calls. */
int __libc_localeErrno(int rc);

/* ---- Conversions over a conversion object -------------------------------- */

/* The first character of at most cb bytes of s as exactly one UCS-2
   character: the bytes it used, or 0 when it does not convert, needs more
   than one unit or converts only by substitution. */
__LIBC_EXPORT size_t __libc_ucs2To(UconvObject uobj, const unsigned char *s, size_t cb, UniChar *pwc);

/* The character wc in at most cb bytes at pch: the bytes written, or 0
   when it does not convert, does not fit or converts only by
   substitution. */
__LIBC_EXPORT size_t __libc_ucs2From(UconvObject uobj, UniChar wc, unsigned char *pch, size_t cb);

/* Converts the string psz (with its terminator) to UCS-2 and calls
   pfnCallback(UCS-2 string, pvArg); when that returns non-zero and the
   changed UCS-2 string converts back into the bytes psz occupies, psz
   receives it. A string that does not convert is left alone and the
   callback is not called. Leaves errno alone. */
__LIBC_EXPORT void __libc_ucs2Do(UconvObject uobj, char *psz, void *pvArg, int (*pfnCallback)(UniChar *, void *));

/* Stores the errno value of a Unicode API result (0 leaves errno alone)
   and returns it. */
__LIBC_EXPORT int libuni_errno(int rc);

__END_DECLS

#endif
