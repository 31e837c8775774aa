// setlocale: the names of the current locale and the building and
// installing of new category data.
//
// A call builds everything into a temporary record on its own stack,
// without a lock, then exchanges the built categories with the global
// records under the lock of gLocale, and releases what it replaced once
// the lock is given up. Readers take no lock. String fields of the text
// categories keep their address when an exchange leaves their value
// unchanged, so pointers from localeconv and nl_langinfo stay valid.
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/os2calls.h>

#include "locale/setlocale_build.h"
#include "locale/setlocale_state.h"

namespace corvx0 {

// These two arrays are recognised by their address, so the code must hand out these very objects
// and not other strings with the same text.
char gszLocaleC[] = "C";
char gszLocalePOSIX[] = "POSIX";

// Slot 0 holds the LC_ALL name and slot iCategory + 1 the name of a category. All seven start on
// the static name, so setlocale can compare with any slot without a null test.
__libc_LocaleGlobal gLocale = {{gszLocaleC, gszLocaleC, gszLocaleC, gszLocaleC, gszLocaleC, gszLocaleC, gszLocaleC},
                               0};

// Indexed like the name slots, by category + 1. The number is the length without the NUL, used to
// match "NAME=" prefixes and to size the composite name, so it must change along with the text.
const CategoryName kCategoryNames[7] = {{"LC_ALL", 6},      {"LC_COLLATE", 10}, {"LC_CTYPE", 8},
                                        {"LC_NUMERIC", 10}, {"LC_MONETARY", 11}, {"LC_TIME", 7},
                                        {"LC_MESSAGES", 11}};

// Compares addresses, not text: a heap string that reads "C" is not static and still has to be
// freed.
bool isStaticName(const char *psz)
{
    return psz == gszLocaleC || psz == gszLocalePOSIX;
}

void freeName(char *psz)
{
    if (!isStaticName(psz))
        free(psz);
}

namespace {

constexpr int kCodepageBytes = 64;

// ---- The default locale ----------------------------------------------------

// "C", or with LIBC_SETLOCALE_OLDSTYLE the locale of the process's
// country; looked up once.
const char *defaultLocale()
{
    // -1 means the environment has not been asked yet; afterwards the 0 or 1 stands for the life
    // of the process.
    static int s_iOldStyle = -1;
    static char s_szCountry[100];
    if (s_iOldStyle < 0)
        s_iOldStyle = getenv("LIBC_SETLOCALE_OLDSTYLE") != nullptr;
    if (!s_iOldStyle)
        return "C";
    if (s_szCountry[0])
        return s_szCountry;
    // The failure paths below return "C" without filling s_szCountry, so the next call asks the
    // system again.
    COUNTRYCODE cc = {0, 0};
    COUNTRYINFO ci;
    ULONG cb = 0;
    const APIRET rc = SafeDosQueryCtryInfo(sizeof ci, &cc, &ci, &cb);
    if (rc != NO_ERROR) {
        LOCALE_LOG("DosQueryCtryInfo failed rc=%d\n", static_cast<int>(rc));
        return "C";
    }
    UniChar auc[100];
    const int rcUni = UniMapCtryToLocale(ci.country, auc, 100);
    if (rcUni != ULS_SUCCESS) {
        LOCALE_LOG("UniMapCtryToLocale(%ld) failed rc=%d\n", static_cast<long>(ci.country), rcUni);
        return "C";
    }
    char sz[100];
    unsigned i = 0;
    // Each UniChar is narrowed to one char, and the loop stops at 99 to leave room for the NUL.
    for (; i < sizeof sz - 1 && auc[i]; ++i)
        sz[i] = static_cast<char>(auc[i]);
    sz[i] = '\0';
    memcpy(s_szCountry, sz, i + 1);
    return s_szCountry;
}

// ---- Building ---------------------------------------------------------------

// Cuts "name.codepage@modifier" in place.
void splitName(char *psz, char **ppszCodepage, char **ppszModifier)
{
    *ppszModifier = strchr(psz, '@');
    // The modifier goes first, so that a dot behind the '@' is not taken for the start of a code
    // page. "de_DE.IBM-850@euro" becomes "de_DE", "IBM-850" and "euro"; a part that is absent
    // comes back as null.
    if (*ppszModifier)
        *(*ppszModifier)++ = '\0';
    *ppszCodepage = strchr(psz, '.');
    if (*ppszCodepage)
        *(*ppszCodepage)++ = '\0';
}

// The name a category reports: the static C names without a code page,
// else "language.codepage[@modifier]" on the heap.
char *categoryName(const char *pszLocale, const char *pszCodepage, const char *pszActual, const char *pszModifier)
{
    if (!pszCodepage && strcmp(pszLocale, "C") == 0)
        return gszLocaleC;
    if (!pszCodepage && strcmp(pszLocale, "POSIX") == 0)
        return gszLocalePOSIX;
    const size_t cchLocale = strlen(pszLocale), cchActual = strlen(pszActual);
    // Counts the '@' as well. For "de_DE", "IBM-850" and "euro" the block is 5 + 1 + 7 + 5 + 1 =
    // 19 bytes, the last for the NUL.
    const size_t cchModifier = pszModifier ? strlen(pszModifier) + 1 : 0;
    char *psz = static_cast<char *>(malloc(cchLocale + 1 + cchActual + cchModifier + 1));
    if (!psz)
        return nullptr;
    char *pch = psz;
    memcpy(pch, pszLocale, cchLocale);
    pch += cchLocale;
    *pch++ = '.';
    memcpy(pch, pszActual, cchActual);
    pch += cchActual;
    if (pszModifier) {
        *pch++ = '@';
        memcpy(pch, pszModifier, cchModifier - 1);
        pch += cchModifier - 1;
    }
    *pch = '\0';
    return psz;
}

// Builds one category into pTemp and names it, touching no global record; returns 0 or a negated
// errno value. The two objects created here belong to this function until fKeep says that the
// category record has taken them over.
int localeDoOne(__libc_LocaleTemp *pTemp, int iCategory, const char *pszLocale, const char *pszCodepage,
                const char *pszModifier)
{
    char szActual[kCodepageBytes];
    LocaleObject lobj = nullptr;
    UconvObject uobj = nullptr;
    int rc = __libc_localeCreateObjects(pszLocale, pszCodepage, szActual, &lobj, &uobj);
    if (rc)
        return rc;
    pTemp->afProcessed[iCategory] = 1;

    bool fKeep = false;
    switch (iCategory) {
    case LC_COLLATE:
        // A composite string can name a category twice, so objects left by an earlier round are
        // released before the record is built again.
        localeObjectsFree(&pTemp->Collate.uobj, &pTemp->Collate.lobj);
        rc = localeCollateDo(pszLocale, &pTemp->Collate, uobj, lobj);
        // 1 means that the record kept both objects, which is a success for the caller.
        fKeep = rc == 1;
        if (rc == 1)
            rc = 0;
        break;
    case LC_CTYPE:
        localeObjectsFree(&pTemp->Ctype.uobj, &pTemp->Ctype.lobj);
        // The C locale takes the ready-made default record and needs no objects, so fKeep stays
        // false and both are freed below.
        if (isCLocale(pszLocale)) {
            pTemp->Ctype = __libc_GLocaleCtypeDefault;
            break;
        }
        rc = localeCtypeBuild(&pTemp->Ctype, uobj, lobj, szActual);
        if (!rc) {
            // The conversion object always stays with the record, the locale object only for a
            // multibyte code page. With fKeep set the common release below is skipped, hence the
            // separate free for the single-byte case.
            fKeep = true;
            pTemp->Ctype.uobj = uobj;
            if (pTemp->Ctype.mbcs)
                pTemp->Ctype.lobj = lobj;
            else
                UniFreeLocaleObject(lobj);
        }
        break;
    case LC_NUMERIC:
        rc = localeNumericDo(&pTemp->Lconv, pszLocale, uobj, lobj);
        break;
    case LC_MONETARY:
        rc = localeMonetaryDo(&pTemp->Lconv, pszLocale, pszModifier, uobj, lobj);
        break;
    case LC_TIME:
        rc = localeTimeDo(&pTemp->Time, pszLocale, uobj, lobj);
        break;
    case LC_MESSAGES:
        rc = localeMsgDo(&pTemp->Msg, pszLocale, uobj, lobj);
        break;
    }
    // The text categories need the objects only while they are built; failed builds release them
    // here too.
    if (!fKeep)
        localeObjectsFree(&uobj, &lobj);
    if (rc)
        return rc;

    char *pszName = categoryName(pszLocale, pszCodepage, szActual, pszModifier);
    if (!pszName)
        return -ENOMEM;
    // A name from an earlier round for the same category is freed before its slot is reused.
    if (pTemp->apszNames[iCategory + 1])
        freeName(pTemp->apszNames[iCategory + 1]);
    pTemp->apszNames[iCategory + 1] = pszName;
    return 0;
}

int localeDoSplit(__libc_LocaleTemp *pTemp, int iCategory, char *pszValue)
{
    char *pszCodepage, *pszModifier;
    splitName(pszValue, &pszCodepage, &pszModifier);
    return localeDoOne(pTemp, iCategory, pszValue, pszCodepage, pszModifier);
}

// Writes NULs into pszLocale while cutting it up, so the caller must pass a private copy. Stops at
// the first category that fails, leaving what was built so far in pTemp for the caller to release.
int localeDo(__libc_LocaleTemp *pTemp, int iCategory, char *pszLocale, int fDefaultValue)
{
    if (iCategory != LC_ALL)
        return localeDoSplit(pTemp, iCategory, pszLocale);

    // A ';' marks the composite form that allName produces. Segments apply from left to right, a
    // later one overriding an earlier one; a segment with an unknown name is skipped, as is the
    // empty one after the final ';'.
    if (strchr(pszLocale, ';')) {
        for (char *pszSeg = pszLocale; pszSeg;) {
            char *pszNext = strchr(pszSeg, ';');
            if (pszNext)
                *pszNext++ = '\0';
            for (int i = 0; i < 7; ++i) {
                const CategoryName &n = kCategoryNames[i];
                if (strncmp(pszSeg, n.pszName, n.cch) != 0 || pszSeg[n.cch] != '=')
                    continue;
                char *pszValue = pszSeg + n.cch + 1;
                char *pszCodepage, *pszModifier;
                splitName(pszValue, &pszCodepage, &pszModifier);
                // Entry 0 is LC_ALL and covers categories 0 to 5; any other entry i covers just
                // category i - 1, so "LC_CTYPE=" at index 2 builds category 1.
                for (int iCat = i == 0 ? 0 : i - 1; iCat <= (i == 0 ? 5 : i - 1); ++iCat)
                    if (int rc = localeDoOne(pTemp, iCat, pszValue, pszCodepage, pszModifier))
                        return rc;
                break;
            }
            pszSeg = pszNext;
        }
        return 0;
    }

    char *pszCodepage, *pszModifier;
    splitName(pszLocale, &pszCodepage, &pszModifier);
    for (int iCat = 0; iCat < 6; ++iCat) {
        // For a default request each category's own variable takes precedence over the common
        // name.
        const char *pszEnv = fDefaultValue ? getenv(kCategoryNames[iCat + 1].pszName) : nullptr;
        int rc;
        if (pszEnv) {
            // The splitting writes into its string, which must not happen to the environment
            // itself.
            char *pszCopy = strdup(pszEnv);
            if (!pszCopy)
                return -ENOMEM;
            rc = localeDoSplit(pTemp, iCat, pszCopy);
            free(pszCopy);
        } else
            rc = localeDoOne(pTemp, iCat, pszLocale, pszCodepage, pszModifier);
        if (rc)
            return rc;
    }
    return 0;
}

// ---- Installing -------------------------------------------------------------

template <typename T>
void swapValues(T &a, T &b)
{
    const T t = a;
    a = b;
    b = t;
}

// Exchanges cStrings string fields and their constants flag: pointer by
// pointer where they differ when both sides are heap strings, else all.
void swapStrings(char **papszGlobal, char **papszTemp, int cStrings, int *pfGlobalConsts, int *pfTempConsts)
{
    // One flag tells for the whole set whether its strings are constants or heap blocks. If either
    // side holds constants, all pointers must move together with the flag, or a later release
    // would free constants or lose heap strings. With two heap sets, equal texts stay put and keep
    // their global address.
    const bool fBothHeap = !*pfGlobalConsts && !*pfTempConsts;
    for (int i = 0; i < cStrings; ++i)
        if (!fBothHeap || strcmp(papszGlobal[i], papszTemp[i]) != 0)
            swapValues(papszGlobal[i], papszTemp[i]);
    if (!fBothHeap)
        swapValues(*pfGlobalConsts, *pfTempConsts);
}

// Moves the whole record, objects included, so the temporary ends up owning what the global one
// held.
void localeCtypeSwap(__libc_LocaleCtype *pGlobal, __libc_LocaleCtype *pTemp)
{
    __libc_LocaleCtype tmp;
    memcpy(&tmp, pGlobal, sizeof tmp);
    memcpy(pGlobal, pTemp, sizeof tmp);
    memcpy(pTemp, &tmp, sizeof tmp);
}

// Runs under the lock of gLocale. Whatever leaves the global records lands in pTemp, where
// releaseTemp later finds it.
void exchangeCategory(__libc_LocaleTemp *pTemp, int iCategory)
{
    __libc_localeLconv &g = __libc_gLocaleLconv, &t = pTemp->Lconv;
    switch (iCategory) {
    case LC_COLLATE:
        swapValues(__libc_gLocaleCollate, pTemp->Collate);
        break;
    case LC_CTYPE: {
        // Must come before the swap, after which pTemp holds the old record. A single-byte code
        // page has mbcs 0 and reports 1.
        __mb_cur_max = pTemp->Ctype.mbcs ? pTemp->Ctype.mbcs : 1;
        const char *pszName = pTemp->apszNames[LC_CTYPE + 1];
        // pTemp still holds the new name here, as names are exchanged last. A C locale requested
        // with a code page is named "C.codepage" and so gets the second mask.
        __libc_GLocaleWCtype.uMask =
            strcmp(pszName, "C") == 0 || strcmp(pszName, "POSIX") == 0 ? 0xffffff80 : 0xffffff00;
        localeCtypeSwap(&__libc_GLocaleCtype, &pTemp->Ctype);
        break;
    }
    case LC_NUMERIC:
        // Treats three adjacent pointer members as an array, which ties the count to the layout of
        // the struct.
        swapStrings(&g.s.decimal_point, &t.s.decimal_point, 3, &g.fNumericConsts, &t.fNumericConsts);
        break;
    case LC_MONETARY: {
        // Seven pointers lie together in the lconv part and the eighth elsewhere, but one flag
        // covers them all. They are gathered into arrays, exchanged in one go and written back to
        // both sides.
        char *apszG[8], *apszT[8];
        memcpy(apszG, &g.s.int_curr_symbol, 7 * sizeof(char *));
        memcpy(apszT, &t.s.int_curr_symbol, 7 * sizeof(char *));
        apszG[7] = g.pszCrncyStr;
        apszT[7] = t.pszCrncyStr;
        swapStrings(apszG, apszT, 8, &g.fMonetaryConsts, &t.fMonetaryConsts);
        memcpy(&g.s.int_curr_symbol, apszG, 7 * sizeof(char *));
        memcpy(&t.s.int_curr_symbol, apszT, 7 * sizeof(char *));
        g.pszCrncyStr = apszG[7];
        t.pszCrncyStr = apszT[7];
        // These are plain char members that own nothing, so they are copied one way instead of
        // exchanged.
        memcpy(&g.s.int_frac_digits, &t.s.int_frac_digits, 14);
        break;
    }
    case LC_TIME:
        // Runs over all string pointers of the record from smonths on: 24 month names, 14 day
        // names and 14 single texts make 52. A string field added to the record has to be added to
        // this count.
        swapStrings(__libc_gLocaleTime.smonths, pTemp->Time.smonths, 52, &__libc_gLocaleTime.fConsts,
                    &pTemp->Time.fConsts);
        break;
    case LC_MESSAGES:
        swapStrings(&__libc_gLocaleMsg.pszYesExpr, &pTemp->Msg.pszYesExpr, 4, &__libc_gLocaleMsg.fConsts,
                    &pTemp->Msg.fConsts);
        break;
    }
    char *&pszGlobal = gLocale.apszNames[iCategory + 1];
    char *&pszTemp = pTemp->apszNames[iCategory + 1];
    // An equal name stays where it is, so a pointer that setlocale returned earlier remains valid;
    // the duplicate in pTemp is freed with it.
    if (strcmp(pszGlobal, pszTemp) != 0)
        swapValues(pszGlobal, pszTemp);
}

// The LC_ALL name of the six category names: the common one, or the
// composite "LC_COLLATE=...;...;LC_MESSAGES=...;". Null when out of memory.
char *allName(char *const *papszNames, bool *pfSame)
{
    bool fSame = true;
    for (int i = 2; i <= 6; ++i)
        fSame = fSame && strcmp(papszNames[i], papszNames[1]) == 0;
    *pfSame = fSame;
    // A heap name is duplicated because slot 0 and the category slots are freed independently; a
    // static one can be shared.
    if (fSame)
        return isStaticName(papszNames[1]) ? papszNames[1] : strdup(papszNames[1]);
    // Starts at 1 for the NUL; each category adds its name, '=', value and ';', so "LC_CTYPE=C;"
    // takes 8 + 1 + 1 + 1 = 11.
    size_t cb = 1;
    for (int i = 1; i <= 6; ++i)
        cb += kCategoryNames[i].cch + 1 + strlen(papszNames[i]) + 1;
    char *psz = static_cast<char *>(malloc(cb));
    if (!psz)
        return nullptr;
    char *pch = psz;
    for (int i = 1; i <= 6; ++i) {
        memcpy(pch, kCategoryNames[i].pszName, kCategoryNames[i].cch);
        pch += kCategoryNames[i].cch;
        *pch++ = '=';
        const size_t cch = strlen(papszNames[i]);
        memcpy(pch, papszNames[i], cch);
        pch += cch;
        *pch++ = ';';
    }
    *pch = '\0';
    return psz;
}

// Serves both outcomes: after a failed build it frees the new data made so far, after an exchange
// the old data that came out of the global records.
void releaseTemp(__libc_LocaleTemp *pTemp)
{
    localeObjectsFree(&pTemp->Collate.uobj, &pTemp->Collate.lobj);
    localeObjectsFree(&pTemp->Ctype.uobj, &pTemp->Ctype.lobj);
    localeNumericFree(&pTemp->Lconv);
    localeMonetaryFree(&pTemp->Lconv);
    localeTimeFree(&pTemp->Time);
    localeMsgFree(&pTemp->Msg);
    for (char *psz : pTemp->apszNames)
        if (psz)
            freeName(psz);
}

}  // namespace

// Clearing both pointers lets the same record be rebuilt or released again without a double free.
void localeObjectsFree(UconvObject *puobj, LocaleObject *plobj)
{
    if (*puobj)
        UniFreeUconvObject(*puobj);
    if (*plobj)
        UniFreeLocaleObject(*plobj);
    *puobj = nullptr;
    *plobj = nullptr;
}

}  // namespace corvx0

using namespace corvx0;

// A null pszLocale only queries. The returned name belongs to the locale records: the caller must
// not free it, and a later call that changes the name releases it.
char *setlocale(int iCategory, const char *pszLocale)
{
    if (iCategory < LC_ALL || iCategory > LC_MESSAGES) {
        errno = EINVAL;
        return nullptr;
    }
    if (!pszLocale)
        return gLocale.apszNames[iCategory + 1];
    if (strcmp(pszLocale, gLocale.apszNames[iCategory + 1]) == 0)
        return gLocale.apszNames[iCategory + 1];

    int fDefaultValue = 0;
    // An empty name asks the environment: a non-empty LC_ALL wins outright, then the category's
    // own variable, then LANG, then defaultLocale. Only without LC_ALL is fDefaultValue set, so
    // that localeDo looks at the variable of each category.
    if (!*pszLocale) {
        const char *pszAll = getenv("LC_ALL");
        if (pszAll && *pszAll)
            pszLocale = pszAll;
        else {
            fDefaultValue = 1;
            const char *psz = getenv(kCategoryNames[iCategory + 1].pszName);
            if (!psz)
                psz = getenv("LANG");
            pszLocale = psz ? psz : defaultLocale();
        }
    }

    char *pszCopy = strdup(pszLocale);
    if (!pszCopy) {
        errno = ENOMEM;
        return nullptr;
    }
    __libc_LocaleTemp temp;
    // The zeros mean no category processed, no objects held and no names, which the building steps
    // and releaseTemp rely on.
    memset(&temp, 0, sizeof temp);
    const int rc = localeDo(&temp, iCategory, pszCopy, fDefaultValue);
    free(pszCopy);
    if (rc) {
        releaseTemp(&temp);
        // Set after the release, so that the cleanup cannot overwrite the error code.
        errno = -rc;
        return nullptr;
    }

    // Everything that could fail in building a category is done by now, so a failed request has
    // changed no global record.
    _smutex_request(&gLocale.lock);
    for (int i = 0; i < 6; ++i)
        if (temp.afProcessed[i])
            exchangeCategory(&temp, i);
    bool fSame;
    char *pszAll = allName(gLocale.apszNames, &fSame);
    // When the common name has not changed, the old string stays in slot 0 and keeps its address.
    if (pszAll && fSame && strcmp(pszAll, gLocale.apszNames[0]) == 0) {
        freeName(pszAll);
        pszAll = nullptr;
    }
    if (pszAll) {
        // Slot 0 of temp is still null here; parking the old LC_ALL name in it leaves the free to
        // releaseTemp.
        temp.apszNames[0] = gLocale.apszNames[0];
        gLocale.apszNames[0] = pszAll;
    }
    // Read while the lock is held, so the pointer is the one this call has just installed or
    // confirmed.
    char *pszResult = gLocale.apszNames[iCategory + 1];
    _smutex_release(&gLocale.lock);

    releaseTemp(&temp);
    return pszResult;
}
