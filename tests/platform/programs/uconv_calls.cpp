// Conversion objects seen from a program. The first word of the argument
// tail picks what it reports:
//   process   the process code page and country: DosQueryCp, DosQueryCtryInfo,
//             UniMapCpToUcsCp(0) and an object for "" (its esid, byte 0x80)
//   ordinals  UCONV loaded by name, its entries by ordinal and by name, and
//             a conversion made through them
#include <os2/unicode.h>

#include "out.h"

namespace {

// These signatures type the plain PFN pointers that reportOrdinals gets at run time. The casts
// there switch off the compiler's checks, so a parameter list or calling convention that differs
// from the real entry shows only as a bad call.
typedef int(APIENTRY *PFNCREATE)(const UniChar *, UconvObject *);
typedef int(APIENTRY *PFNFREE)(UconvObject);
typedef int(APIENTRY *PFNQUERY)(UconvObject, uconv_attribute_t *, size_t, char *, char *, void *);
typedef int(APIENTRY *PFNSET)(UconvObject, uconv_attribute_t *);
typedef int(APIENTRY *PFNTOUCS)(UconvObject, void **, size_t *, UniChar **, size_t *, size_t *);
typedef int(APIENTRY *PFNFROMUCS)(UconvObject, UniChar **, size_t *, void **, size_t *, size_t *);
typedef int(APIENTRY *PFNMAPCP)(ULONG, UniChar *, size_t);

// Keeps just the low byte of each UniChar, so a name comes out right only if its characters fit in
// one byte. It stops after 64 characters and adds no terminator, which is why out gets the length.
void outName(const char *key, const UniChar *name)
{
    char narrow[64];
    ULONG n = 0;
    for (; name[n] && n < sizeof(narrow); ++n)
        narrow[n] = char(name[n]);
    out(key);
    out("=");
    out(narrow, n);
    out("\n");
}

void reportProcess()
{
    // The zeroed array makes cp1 print as 0 if the call fills in one code page only. cb counts
    // bytes, not entries: two code pages give 8.
    ULONG cps[4] = {}, cb = 0;
    outKey("querycp", DosQueryCp(sizeof(cps), cps, &cb));
    outKey("cpbytes", cb);
    outKey("cp0", cps[0]);
    outKey("cp1", cps[1]);

    // Country 0 and code page 0 ask for the current ones instead of naming a particular pair.
    COUNTRYCODE cc = {0, 0};
    COUNTRYINFO ci;
    ULONG got = 0;
    outKey("queryctry", DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got));
    outKey("country", ci.country);
    outKey("ctrycp", ci.codepage);
    out("decimal=");
    out(ci.szDecimal);
    out("\n");

    UniChar name[64] = {};
    outKey("mapcp", ULONG(UniMapCpToUcsCp(0, name, 64)));
    outName("name", name);

    static const UniChar kEmpty[] = {0};
    UconvObject uobj = nullptr;
    outKey("create", ULONG(UniCreateUconvObject(kEmpty, &uobj)));
    uconv_attribute_t attr;
    outKey("query", ULONG(UniQueryUconvObject(uobj, &attr, sizeof(attr), nullptr, nullptr, nullptr)));
    outKey("esid", attr.esid);
    // The conversion moves the pointers and counts down what is left on both sides, so it works on
    // in and o, and the result is read from u itself. Here outLeft counts UniChars, not bytes.
    char byte = char(0x80);
    void *in = &byte;
    size_t inLeft = 1, outLeft = 1, subst = 0;
    UniChar u = 0;
    UniChar *o = &u;
    outKey("toucs", ULONG(UniUconvToUcs(uobj, &in, &inLeft, &o, &outLeft, &subst)));
    outKey("u80", u);
    outKey("free", ULONG(UniFreeUconvObject(uobj)));
}

void reportOrdinals()
{
    char fail[64] = "";
    HMODULE h = 0;
    outKey("load", DosLoadModule(fail, sizeof(fail), "UCONV", &h));
    // Indexed by ordinal, as kNames is; slot 0 stays unused because ordinals start at 1.
    PFN entries[8] = {};
    static const char *const kNames[8] = {"", "UniCreateUconvObject", "UniFreeUconvObject", "UniQueryUconvObject",
                                          "UniSetUconvObject", "UniUconvToUcs", "UniUconvFromUcs", "UniMapCpToUcsCp"};
    ULONG bad = 0;
    // A nonzero ordinal is looked up as such, while ordinal 0 makes the call use the name. One
    // entry can fail both checks, so bad runs from 0 to 14.
    for (ULONG ord = 1; ord <= 7; ++ord) {
        PFN byName = nullptr;
        if (DosQueryProcAddr(h, ord, nullptr, &entries[ord]) != NO_ERROR || !entries[ord])
            ++bad;
        if (DosQueryProcAddr(h, 0, kNames[ord], &byName) != NO_ERROR || byName != entries[ord])
            ++bad;
    }
    outKey("unbound", bad);
    PFN none = nullptr;
    outKey("ord8", DosQueryProcAddr(h, 8, nullptr, &none));
    // The calls below go through these pointers, so nothing is called unless both lookups agreed
    // on each of the seven.
    if (bad)
        return;

    static const UniChar kName[] = {'I', 'B', 'M', '-', '9', '4', '3', 0};
    UconvObject uobj = nullptr;
    outKey("create", ULONG(((PFNCREATE)entries[1])(kName, &uobj)));
    uconv_attribute_t attr;
    outKey("query", ULONG(((PFNQUERY)entries[3])(uobj, &attr, sizeof(attr), nullptr, nullptr, nullptr)));
    outKey("maxlen", ULONG(attr.mb_max_len));
    // Only the options change; the other fields go back as the query returned them.
    attr.options = UCONV_OPTION_SUBST_FROM_UCS | UCONV_OPTION_SUBST_TO_UCS;
    outKey("set", ULONG(((PFNSET)entries[4])(uobj, &attr)));

    UniChar text[2] = {0x65E5, 0x672C};     // two kanji
    char bytes[8];
    UniChar *ip = text;
    void *op = bytes;
    size_t inLeft = 2, outLeft = sizeof(bytes), subst = 0;
    outKey("fromucs", ULONG(((PFNFROMUCS)entries[6])(uobj, &ip, &inLeft, &op, &outLeft, &subst)));
    out("bytes=");
    outBytes(bytes, sizeof(bytes) - outLeft);
    out("\n");

    UniChar back[4] = {};
    void *bp = bytes;
    UniChar *up = back;
    // Takes the number of bytes the first conversion produced: with 4 of 8 left over, 4 are
    // converted back. An intact round trip prints 65e5 and 672c.
    size_t byteCount = sizeof(bytes) - outLeft, room = 4;
    outKey("toucs", ULONG(((PFNTOUCS)entries[5])(uobj, &bp, &byteCount, &up, &room, &subst)));
    outKey("back0", back[0]);
    outKey("back1", back[1]);
    outKey("free", ULONG(((PFNFREE)entries[2])(uobj)));

    UniChar mapped[64] = {};
    outKey("mapcp", ULONG(((PFNMAPCP)entries[7])(1208, mapped, 64)));
    outName("name", mapped);
}

}  // namespace

// The exit code tells only whether the word was known; failed calls show in the printed results.
int main()
{
    if (commandIs("process"))
        reportProcess();
    else if (commandIs("ordinals"))
        reportOrdinals();
    else
        return 1;
    return 0;
}
