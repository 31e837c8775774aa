// The texts of LC_NUMERIC, LC_MONETARY, LC_TIME and LC_MESSAGES from a
// locale object, converted to the code page of the conversion object, and
// their release. A record whose constants flag is set holds static C
// strings, which are never freed.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "locale/setlocale_build.h"

namespace corvx0 {

namespace {

// The buffer doubles between attempts, so the last one has 1024 times the first size: for 3
// characters and the terminator, from 8 bytes up to 8192.
constexpr int kConvertAttempts = 11;
// Must agree with the runs in localeTimeDo, which fill fields 0 to 51, since localeTimeFree
// releases this many pointers.
constexpr int kTimeStrings = 52;   // the string fields of the time record, in order
constexpr int kMonetaryStrings = 7;

// The string fields of the records, as arrays of pointers in field order.
char **timeStrings(__libc_LocaleTime *pTime)
{
    // The index runs on past smonths into the fields behind it, so the record must keep its string
    // pointers together, with smonths first.
    return pTime->smonths;
}

char **monetaryStrings(__libc_localeLconv *pLconv)
{
    // The same holds here: the seven string pointers must follow each other from int_curr_symbol
    // on. pszCrncyStr is not among them and is handled separately.
    return &pLconv->s.int_curr_symbol;
}

// A grouping array (ending at an element that is 0 or -1, which is kept)
// as a heap string of bytes.
int convertGrouping(const short *pas, char **ppsz)
{
    // {3, 3, 0} gives c = 2 and cb = 3, so the bytes 3, 3, 0 and a further 0 are stored. A null
    // array gives an empty string.
    size_t c = 0;
    if (pas)
        while (pas[c] != 0 && pas[c] != -1)
            ++c;
    const size_t cb = pas ? c + 1 : 0;
    char *psz = static_cast<char *>(malloc(cb + 1));
    if (!psz)
        return -ENOMEM;
    for (size_t i = 0; i < cb; ++i)
        psz[i] = static_cast<char>(pas[i]);
    psz[cb] = '\0';
    *ppsz = psz;
    return 0;
}

// A number of the monetary conventions as a char: 255 (no value) is 127.
char monetaryNumber(short s)
{
    return s == 255 ? 127 : static_cast<char>(s);
}

// The copy lets freeStrings release a fixed text in the same way as a converted one.
int heapCopy(const char *psz, char **ppsz)
{
    *ppsz = strdup(psz);
    return *ppsz ? 0 : -ENOMEM;
}

// Null entries are allowed, so a record that was filled only in part can be released too.
void freeStrings(char **papsz, int c)
{
    for (int i = 0; i < c; ++i) {
        free(papsz[i]);
        papsz[i] = nullptr;
    }
}

}  // namespace

// *ppsz is set only on success, to a string the caller releases with free. The count includes the
// terminator, so the result comes out terminated.
int convert_ucs(UconvObject uobj, const UniChar *puc, char **ppsz)
{
    const size_t cuc = UniStrlen(puc) + 1;
    size_t cb = 2 * cuc;
    for (int i = 0; i < kConvertAttempts; ++i, cb *= 2) {
        char *pch = static_cast<char *>(malloc(cb));
        if (!pch)
            return -ENOMEM;
        // The conversion moves these pointers and counts, so each attempt sets them up again from
        // the start.
        UniChar *pucIn = const_cast<UniChar *>(puc);
        size_t cucIn = cuc;
        void *pvOut = pch;
        size_t cbOut = cb;
        size_t cSubst = 0;
        const int rc = UniUconvFromUcs(uobj, &pucIn, &cucIn, &pvOut, &cbOut, &cSubst);
        if (rc == ULS_SUCCESS) {
            const size_t cbUsed = cb - cbOut;
            // Gives back the unused end of the buffer. If realloc fails, the old block is still
            // valid and is returned instead.
            char *psz = static_cast<char *>(realloc(pch, cbUsed));
            *ppsz = psz ? psz : pch;
            return 0;
        }
        free(pch);
        // Only a full buffer is worth another attempt; other results would not change with more
        // room.
        if (rc != ULS_BUFFERFULL)
            return -EILSEQ;
    }
    return -E2BIG;
}

int query_item(LocaleObject lobj, UconvObject uobj, int iItem, char **ppsz)
{
    UniChar *puc = nullptr;
    const int rc = UniQueryLocaleItem(lobj, iItem, &puc);
    if (rc != ULS_SUCCESS) {
        LOCALE_LOG("UniQueryLocaleItem(,%d,) -> rc=%d\n", iItem, rc);
        return __libc_localeErrno(rc);
    }
    const int rcConvert = convert_ucs(uobj, puc, ppsz);
    // The item's text belongs to the Unicode API's memory and is released whether or not the
    // conversion worked; the caller gets a separate heap string.
    UniFreeMem(puc);
    return rcConvert;
}

// Stops at the first failure. Strings already stored stay in papsz, for the record's free routine
// to release.
int query_array(LocaleObject lobj, UconvObject uobj, int iFirst, int cItems, char **papsz)
{
    for (int i = 0; i < cItems; ++i)
        if (int rc = query_item(lobj, uobj, iFirst + i, &papsz[i]))
            return rc;
    return 0;
}

// ---- LC_NUMERIC and LC_MONETARY ------------------------------------------

void localeNumericFree(__libc_localeLconv *pLconv)
{
    // The record must be zeroed or filled earlier, as localeNumericDo calls this before it stores
    // anything. The pointers and the flag are reset afterwards, so a second call frees nothing.
    if (!pLconv->fNumericConsts) {
        free(pLconv->s.decimal_point);
        free(pLconv->s.thousands_sep);
        free(pLconv->s.grouping);
    }
    pLconv->s.decimal_point = pLconv->s.thousands_sep = pLconv->s.grouping = nullptr;
    pLconv->fNumericConsts = 0;
}

void localeMonetaryFree(__libc_localeLconv *pLconv)
{
    if (!pLconv->fMonetaryConsts) {
        freeStrings(monetaryStrings(pLconv), kMonetaryStrings);
        free(pLconv->pszCrncyStr);
    }
    memset(monetaryStrings(pLconv), 0, kMonetaryStrings * sizeof(char *));
    pLconv->pszCrncyStr = nullptr;
    pLconv->fMonetaryConsts = 0;
}

int localeNumericDo(__libc_localeLconv *pLconv, const char *pszLocale, UconvObject uobj, LocaleObject lobj)
{
    localeNumericFree(pLconv);
    const __libc_localeLconv &c = __libc_gLocaleLconvDefault;
    if (isCLocale(pszLocale)) {
        pLconv->s.decimal_point = c.s.decimal_point;
        pLconv->s.thousands_sep = c.s.thousands_sep;
        pLconv->s.grouping = c.s.grouping;
        // Set because the three pointers are shared with the default record; without it the next
        // release would pass static strings to free.
        pLconv->fNumericConsts = 1;
        return 0;
    }
    UniLconv *pInfo = nullptr;
    int rc = UniQueryLocaleInfo(lobj, &pInfo);
    if (rc != ULS_SUCCESS)
        return __libc_localeErrno(rc);
    // The first failure skips the later conversions but still reaches UniFreeLocaleInfo. What was
    // converted stays in the record with the flag at 0, so localeNumericFree can release it.
    rc = convert_ucs(uobj, pInfo->decimal_point, &pLconv->s.decimal_point);
    if (!rc)
        rc = convert_ucs(uobj, pInfo->thousands_sep, &pLconv->s.thousands_sep);
    if (!rc)
        rc = convertGrouping(pInfo->grouping, &pLconv->s.grouping);
    UniFreeLocaleInfo(pInfo);
    return rc;
}

int localeMonetaryDo(__libc_localeLconv *pLconv, const char *pszLocale, const char *pszModifier, UconvObject uobj,
                     LocaleObject lobj)
{
    localeMonetaryFree(pLconv);
    const __libc_localeLconv &c = __libc_gLocaleLconvDefault;
    if (isCLocale(pszLocale)) {
        memcpy(monetaryStrings(pLconv), &c.s.int_curr_symbol, kMonetaryStrings * sizeof(char *));
        // The 14 char fields from int_frac_digits to int_n_sign_posn: the eight numbers and the
        // six int_ ones set singly below.
        memcpy(&pLconv->s.int_frac_digits, &c.s.int_frac_digits, 14);
        pLconv->pszCrncyStr = c.pszCrncyStr;
        pLconv->fMonetaryConsts = 1;
        return 0;
    }
    UniLconv *pInfo = nullptr;
    int rc = UniQueryLocaleInfo(lobj, &pInfo);
    if (rc != ULS_SUCCESS)
        return __libc_localeErrno(rc);
    struct lconv &s = pLconv->s;
    // Only these two spellings count; "Euro" or a null modifier leaves the locale's own symbols.
    const bool fEuro = pszModifier && (strcmp(pszModifier, "EURO") == 0 || strcmp(pszModifier, "euro") == 0);
    rc = fEuro ? heapCopy("EUR", &s.int_curr_symbol) : convert_ucs(uobj, pInfo->int_curr_symbol, &s.int_curr_symbol);
    if (!rc)
        rc = fEuro ? heapCopy("EUR", &s.currency_symbol) : convert_ucs(uobj, pInfo->currency_symbol, &s.currency_symbol);
    if (!rc)
        rc = convert_ucs(uobj, pInfo->mon_decimal_point, &s.mon_decimal_point);
    if (!rc)
        rc = convert_ucs(uobj, pInfo->mon_thousands_sep, &s.mon_thousands_sep);
    if (!rc)
        rc = convert_ucs(uobj, pInfo->positive_sign, &s.positive_sign);
    if (!rc)
        rc = convert_ucs(uobj, pInfo->negative_sign, &s.negative_sign);
    if (!rc)
        rc = convertGrouping(pInfo->mon_grouping, &s.mon_grouping);
    // The numbers are stored even after a failed conversion, and must be read before pInfo is
    // released.
    s.int_frac_digits = monetaryNumber(pInfo->int_frac_digits);
    s.frac_digits = monetaryNumber(pInfo->frac_digits);
    s.p_cs_precedes = monetaryNumber(pInfo->p_cs_precedes);
    s.p_sep_by_space = monetaryNumber(pInfo->p_sep_by_space);
    s.n_cs_precedes = monetaryNumber(pInfo->n_cs_precedes);
    s.n_sep_by_space = monetaryNumber(pInfo->n_sep_by_space);
    s.p_sign_posn = monetaryNumber(pInfo->p_sign_posn);
    s.n_sign_posn = monetaryNumber(pInfo->n_sign_posn);
    // The international fields take the values just stored for the local ones, so they have to
    // come after them.
    s.int_p_cs_precedes = s.p_cs_precedes;
    s.int_n_cs_precedes = s.n_cs_precedes;
    s.int_p_sep_by_space = s.p_sep_by_space;
    s.int_n_sep_by_space = s.n_sep_by_space;
    s.int_p_sign_posn = s.p_sign_posn;
    s.int_n_sign_posn = s.n_sign_posn;
    UniFreeLocaleInfo(pInfo);
    // This text comes from the locale object, not from pInfo, which is already released here.
    if (!rc)
        rc = query_item(lobj, uobj, 48, &pLconv->pszCrncyStr);
    return rc;
}

// ---- LC_TIME and LC_MESSAGES ------------------------------------------------

void localeTimeFree(__libc_LocaleTime *pTime)
{
    if (!pTime->fConsts)
        freeStrings(timeStrings(pTime), kTimeStrings);
    // Also clears fConsts, so the strings stored next count as heap strings unless the default
    // record is copied in.
    memset(pTime, 0, sizeof *pTime);
}

void localeMsgFree(__libc_localeMsg *pMsg)
{
    if (!pMsg->fConsts) {
        free(pMsg->pszYesExpr);
        free(pMsg->pszNoExpr);
        free(pMsg->pszYesStr);
        free(pMsg->pszNoStr);
    }
    memset(pMsg, 0, sizeof *pMsg);
}

int localeTimeDo(__libc_LocaleTime *pTime, const char *pszLocale, UconvObject uobj, LocaleObject lobj)
{
    localeTimeFree(pTime);
    if (isCLocale(pszLocale)) {
        *pTime = __libc_gLocaleTimeDefault;
        return 0;
    }
    // Items 1 to 5, then 55 to 60, then 63 to 65, each into its field.
    static const struct {
        // {1, 5, 38} puts items 1 to 5 into fields 38 to 42. Together the runs fill each of the 52
        // fields once.
        unsigned char iItem, cItems;
        unsigned char offField;   // index among the string fields
    } s_aRuns[] = {{1, 5, 38}, {55, 6, 43}, {63, 3, 49}, {13, 7, 31}, {6, 7, 24}, {32, 12, 12}, {20, 12, 0}};
    char **papsz = timeStrings(pTime);
    for (const auto &run : s_aRuns)
        if (int rc = query_array(lobj, uobj, run.iItem, run.cItems, papsz + run.offField))
            return rc;
    // This format would show the hour twice; index 13 is the second H, which becomes the minutes.
    // Writing is possible because the string is on the heap: the C locale, with its static
    // strings, has returned above.
    if (strcmp(pTime->date_time_fmt, "%a %e %b %H:%H:%S %Z %Y") == 0)
        pTime->date_time_fmt[13] = 'M';
    return 0;
}

int localeMsgDo(__libc_localeMsg *pMsg, const char *pszLocale, UconvObject uobj, LocaleObject lobj)
{
    localeMsgFree(pMsg);
    if (isCLocale(pszLocale)) {
        *pMsg = __libc_gLocaleMsgDefault;
        return 0;
    }
    // After a failure the remaining pointers are still null from localeMsgFree, so the record can
    // be released as it stands.
    int rc = query_item(lobj, uobj, 61, &pMsg->pszYesExpr);
    if (!rc)
        rc = query_item(lobj, uobj, 62, &pMsg->pszNoExpr);
    if (!rc)
        rc = query_item(lobj, uobj, 46, &pMsg->pszYesStr);
    if (!rc)
        rc = query_item(lobj, uobj, 47, &pMsg->pszNoStr);
    return rc;
}

}  // namespace corvx0
