// The code pages that conversion objects know: their numbers, names, host
// converters and encoding schemes.
#include <strings.h>
#include <string.h>

#include "instance.h"
#include "uconv.h"

namespace os2::uconv {

namespace {

// Code page lookups by number and by name scan this constant table and return pointers into its
// rows, which callers may keep for the life of the process and must not free. The name lookup also
// reads an optional byte-order suffix, which belongs to the request and not to the row. The
// process default goes through the number lookup.
const CodePage kCodePages[] = {
    {850, "IBM-850", "IBM850", ESID_sbcs_data, 1, 1, Scheme::Bytes, 0, 0, 0},
    {437, "IBM-437", "IBM437", ESID_sbcs_data, 1, 1, Scheme::Bytes, 0, 0, 0},
    {1252, "IBM-1252", "CP1252", ESID_sbcs_data, 1, 1, Scheme::Bytes, 0, 0, 0},
    {819, "ISO8859-1", "ISO-8859-1", ESID_sbcs_iso, 1, 1, Scheme::Bytes, 0, 0, 0},
    {923, "ISO8859-15", "ISO-8859-15", ESID_sbcs_iso, 1, 1, Scheme::Bytes, 0, 0, 0},
    {367, "IBM-367", "ASCII", ESID_sbcs_iso, 1, 1, Scheme::Bytes, 0, 0, 0},
    {1208, "IBM-1208", nullptr, ESID_utf8, 1, 3, Scheme::Utf8, 0, 0, 0},
    {1200, "IBM-1200", nullptr, ESID_ucs_2, 2, 2, Scheme::Ucs2, 0, 0, 0},
    {943, "IBM-943", "IBM943", ESID_dbcs_data, 1, 2, Scheme::Bytes, 0, 0, 0},
    {932, "IBM-932", "IBM943", ESID_dbcs_data, 1, 2, Scheme::Bytes, 0, 0, 0},
    {950, "IBM-950", "BIG5", ESID_dbcs_data, 1, 2, Scheme::Bytes, 0, 0, 0},
    {954, "IBM-954", "EUC-JP", ESID_mbcs_euc, 1, 3, Scheme::Bytes, 0x8F, 0, 0},
    {970, "IBM-970", "EUC-KR", ESID_mbcs_euc, 1, 2, Scheme::Bytes, 0, 0, 0},
    // The four-byte characters after 0x8E are left out: a first-byte
    // table cannot tell their length.
    {964, "IBM-964", "EUC-TW", ESID_mbcs_euc, 1, 2, Scheme::Bytes, 0, 0x8E, 4},
    {1383, "IBM-1383", "EUC-CN", ESID_mbcs_euc, 1, 2, Scheme::Bytes, 0, 0, 0},
};

}  // namespace

const CodePage *codePageByNumber(ULONG number)
{
    for (const CodePage &p : kCodePages)
        if (p.number == number)
            return &p;
    return nullptr;
}

// Case is ignored. bigEndian must not be null: it is written even when the result is null.
const CodePage *codePageByName(const char *name, bool *bigEndian)
{
    *bigEndian = false;
    const char *at = strchr(name, '@');
    size_t n = at ? size_t(at - name) : strlen(name);
    const CodePage *page = nullptr;
    // The length test stops a prefix from matching: without it "IBM-94" would find "IBM-943". For
    // "IBM-1200@endian=big", n is 8.
    for (const CodePage &p : kCodePages)
        if (strlen(p.name) == n && strncasecmp(p.name, name, n) == 0)
            page = &p;
    if (!page || !at)
        return page;
    // Only UCS-2 takes a suffix, so "IBM-850@endian=little" gives null.
    if (page->scheme != Scheme::Ucs2)
        return nullptr;
    if (strcasecmp(at, "@endian=big") == 0)
        *bigEndian = true;
    else if (strcasecmp(at, "@endian=little") != 0)
        return nullptr;
    return page;
}

const CodePage &processCodePage()
{
    const CodePage *p = codePageByNumber(instance().settings.codePage);
    // The fallback is dereferenced unchecked, so the table must keep its 850 row.
    return p ? *p : *codePageByNumber(850);
}

}  // namespace os2::uconv
