// The tables of LC_CTYPE and LC_COLLATE for a code page, built from its
// conversion object and the locale object of the locale.
#include <string.h>

#include "locale/class_words.h"
#include "locale/setlocale_build.h"

namespace corvx0 {

namespace {

// The sort key units localeCollateDo keeps for each byte; Entry::auc has one more for the
// terminator.
constexpr unsigned kWeightUnits = 7;

// The longest character and the 2-bit length of each first byte.
int queryLengths(UconvObject uobj, unsigned char *pmbcs, unsigned char *pau2Prefixs, USHORT *pesid)
{
    uconv_attribute_t attr;
    char achFirst[256];
    const int rc = UniQueryUconvObject(uobj, &attr, sizeof attr, achFirst, nullptr, nullptr);
    if (rc != ULS_SUCCESS)
        return __libc_localeErrno(rc);
    *pmbcs = attr.mb_max_len > 1 ? static_cast<unsigned char>(attr.mb_max_len) : 0;
    // 256 fields of 2 bits fill 64 bytes. Bytes whose entry is 0xff are passed over by the loop
    // and keep the 0 set here.
    memset(pau2Prefixs, 0, 64);
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char cb = static_cast<unsigned char>(achFirst[b]);
        if (cb != 0xff)
            __libc_localeSetCharLength(pau2Prefixs, static_cast<unsigned char>(b), cb);
    }
    if (pesid)
        *pesid = attr.esid;
    return 0;
}

// An esid outside the lists gets the default functions, so one of the calls is made for every
// value.
void chooseCodec(USHORT esid, __libc_localeCTypeFuncs *pFuncs)
{
    switch (esid) {
    case 0x1100: case 0x2100: case 0x3100: case 0x4100: case 0x4105: case 0xf100:
        __libc_localeFuncsSBCS(pFuncs);
        break;
    case 0x1200: case 0x2200: case 0x3200:
        __libc_localeFuncsDBCS(pFuncs);
        break;
    case 0x1301: case 0x2300: case 0x3300:
        __libc_localeFuncsMBCS(pFuncs);
        break;
    case 0x7200:
        __libc_localeFuncsUCS2(pFuncs);
        break;
    case 0x7807:
        __libc_localeFuncsUTF8(pFuncs);
        break;
    default:
        __libc_localeFuncsDefault(pFuncs);
        break;
    }
}

// The byte of a case-mapped character, when it is exactly one byte.
bool oneByte(UconvObject uobj, UniChar uc, unsigned char *pb)
{
    unsigned char ab[4];
    // On false *pb keeps its value. localeCtypeBuild has already put the byte itself there, so a
    // character whose other case takes two bytes maps to itself.
    if (__libc_ucs2From(uobj, uc, ab, sizeof ab) != 1)
        return false;
    *pb = ab[0];
    return true;
}

// Enters byte b as the reverse map of character u at or above 0x80.
void addReverse(__libc_LocaleCtype *p, UniChar u, unsigned char b)
{
    // A range starts at the first character put into it. With usStart 0x410 and a window that
    // reaches that far, u = 0x412 goes to auch[2] and cChars grows to 3; auch[1] stays 0 until its
    // own character comes.
    for (unsigned i = 0; i < p->cSBCSs; ++i) {
        __libc_localeSBCSRange &r = p->aSBCSs[i];
        if (r.cChars < __LIBC_SBCS_RANGE_CHARS && u >= r.usStart && u - r.usStart < __LIBC_SBCS_RANGE_CHARS) {
            r.auch[u - r.usStart] = b;
            if (u - r.usStart >= r.cChars)
                r.cChars = static_cast<unsigned short>(u - r.usStart + 1);
            return;
        }
    }
    // A character that no range took opens a new one; once all ranges are in use it gets no entry.
    if (p->cSBCSs < __LIBC_SBCS_RANGES) {
        __libc_localeSBCSRange &r = p->aSBCSs[p->cSBCSs++];
        r.usStart = u;
        r.cChars = 1;
        r.auch[0] = b;
    }
}

}  // namespace

int localeCtypeBuild(__libc_LocaleCtype *p, UconvObject uobj, LocaleObject lobj, const char *pszCodepage)
{
    using namespace wclass;
    USHORT esid = 0;
    if (int rc = queryLengths(uobj, &p->mbcs, p->au2MBCSPrefixs, &esid))
        return rc;
    strncpy(p->szCodeSet, pszCodepage, sizeof p->szCodeSet - 1);
    p->szCodeSet[sizeof p->szCodeSet - 1] = '\0';
    chooseCodec(esid, &p->CtypeFuncs);

    // Must come before the loop: addReverse counts on cSBCSs starting at 0 and leaves skipped
    // slots as they are.
    memset(p->auchToSBCS0To128, 0, sizeof p->auchToSBCS0To128);
    memset(p->aSBCSs, 0, sizeof p->aSBCSs);
    p->cSBCSs = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned char b = static_cast<unsigned char>(i);
        // These values remain for bytes the loop skips below: no class, no case change and 0xffff
        // as the character.
        p->aufType[b] = 0;
        p->auchUpper[b] = p->auchLower[b] = b;
        p->aucUnicode[b] = 0xffff;
        // In a multibyte set only a byte that is a whole character by itself gets a class and
        // maps.
        if (p->mbcs && __libc_localeCharLength(p->au2MBCSPrefixs, b) != 1)
            continue;
        UniChar u;
        if (!__libc_ucs2To(uobj, &b, 1, &u))
            continue;
        p->aucUnicode[b] = u;
        const unsigned word = unicodeClass(UniQueryCharType(u), u);
        p->aufType[b] = word;
        if (word & kLower)
            oneByte(uobj, UniTransUpper(lobj, u), &p->auchUpper[b]);
        if (word & kUpper)
            oneByte(uobj, UniTransLower(lobj, u), &p->auchLower[b]);
        // If two bytes give the same character below 0x80, the higher byte stays, as the loop runs
        // upwards.
        if (u < 0x80)
            p->auchToSBCS0To128[u] = b;
        else
            addReverse(p, u, b);
    }
    return 0;
}

// Returns 0 when auchWeight alone gives the order, 1 when the record has taken the two object
// handles, which must then stay valid as long as it uses them, or a negative errno value.
int localeCollateDo(const char *pszLocale, __libc_LocaleCollate *pCollate, UconvObject uobj, LocaleObject lobj)
{
    if (isCLocale(pszLocale)) {
        *pCollate = __libc_gLocaleCollateDefault;
        return 0;
    }
    if (int rc = queryLengths(uobj, &pCollate->mbcs, pCollate->au2MBCSPrefixs, nullptr))
        return rc;
    if (pCollate->mbcs) {
        // Collation goes through the Unicode API; the ranks stay the
        // byte order for whoever reads them.
        for (unsigned b = 0; b < 256; ++b)
            pCollate->auchWeight[b] = static_cast<unsigned char>(b);
        pCollate->uobj = uobj;
        pCollate->lobj = lobj;
        return 1;
    }

    struct Entry {
        UniChar auc[kWeightUnits + 1];
        unsigned cuc;
        unsigned char b;
    };
    Entry aEntries[256];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned char b = static_cast<unsigned char>(i);
        UniChar auc[2] = {b, 0};
        if (!__libc_ucs2To(uobj, &b, 1, &auc[0]))
            LOCALE_LOG("__libc_ucs2To failed for char %d\n", i);
        Entry &e = aEntries[i];
        UniChar aucKey[32];
        size_t cuc = UniStrxfrm(lobj, aucKey, auc, 32);
        // A longer key is cut so that the terminator still fits at auc[7].
        if (cuc > kWeightUnits) {
            LOCALE_LOG("This cannot happen... :-) i=%d len=%d \n", i, static_cast<int>(cuc));
            cuc = kWeightUnits;
        }
        while (cuc > 0 && aucKey[cuc - 1] == 0)
            --cuc;
        memcpy(e.auc, aucKey, cuc * sizeof(UniChar));
        e.auc[cuc] = 0;
        e.cuc = static_cast<unsigned>(cuc);
        e.b = b;
    }
    // Bubble sort; each pass ends at the last exchange of the one before.
    for (unsigned cEnd = 255; cEnd > 0;) {
        unsigned iLast = 0;
        for (unsigned i = 0; i < cEnd; ++i) {
            // Only the length of the shorter key is compared, so a key that begins another counts
            // as equal to it. Equal neighbours are not exchanged.
            const unsigned cuc = aEntries[i].cuc < aEntries[i + 1].cuc ? aEntries[i].cuc : aEntries[i + 1].cuc;
            if (UniStrncmp(aEntries[i].auc, aEntries[i + 1].auc, cuc) > 0) {
                const Entry t = aEntries[i];
                aEntries[i] = aEntries[i + 1];
                aEntries[i + 1] = t;
                iLast = i;
            }
        }
        // After a last exchange at i = 10, entries 11 and up are in place, and the next pass stops
        // at the pair 9 and 10. A pass without exchanges gives 0 and ends the sort.
        cEnd = iLast;
    }
    // The weight is the place after sorting, so the 256 weights are all different, even for bytes
    // with equal keys.
    for (unsigned i = 0; i < 256; ++i)
        pCollate->auchWeight[aEntries[i].b] = static_cast<unsigned char>(i);
    return 0;
}

}  // namespace corvx0
