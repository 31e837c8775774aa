// National language support: DosQueryCp and DosQueryCtryInfo for the
// instance's code page and country (OS2_CODEPAGE, OS2_COUNTRY).
#include <os2/errors.h>
#include <os2/nls.h>
#include <string.h>

#include <initializer_list>
#include <utility>

#include "arena.h"
#include "instance.h"
#include "uconv.h"

using os2::checkLowBuffer;

namespace {

// The national conventions of the countries this system knows.
struct Country {
    ULONG       country;
    ULONG       dateFormat;     // 0 month-day-year, 1 day-month-year, 2 year-month-day
    const char *currency;
    const char *thousands;
    const char *decimal;
    const char *dateSeparator;
    UCHAR       currencyFormat; // bit 0 symbol after the amount, bit 1 a blank between
    UCHAR       decimalPlaces;
    UCHAR       timeFormat;     // 0 12-hour, 1 24-hour
    const char *dataSeparator;
};

// The first entry is the fallback of currentCountry, so the default must stay on top. Each string
// must fit, with its terminator, the COUNTRYINFO field it goes to, since countryInfo copies it
// with strcpy.
const Country kCountries[] = {
    {1, 0, "$", ",", ".", "-", 0, 2, 0, ","},           // United States, the default
    {33, 1, "EUR", " ", ",", "/", 3, 2, 1, ";"},        // France
    {49, 1, "EUR", ".", ",", ".", 3, 2, 1, ";"},        // Germany
    {81, 2, "JPY", ",", ".", "-", 0, 0, 1, ","},        // Japan
};

const Country &currentCountry()
{
    for (const Country &c : kCountries)
        if (c.country == os2::instance().settings.country)
            return c;
    return kCountries[0];
}

// The current code page first, then the other prepared one.
struct PreparedCodePages {
    ULONG pages[2];
};

// With 850 current the pair is {850, 437}; with another page current, such as 437 or 932, it is
// {current, 850}, so the two entries always differ.
PreparedCodePages preparedCodePages()
{
    ULONG current = os2::uconv::processCodePage().number;
    return {{current, current == 850 ? 437ul : 850ul}};
}

COUNTRYINFO countryInfo(const Country &c, ULONG codepage)
{
    COUNTRYINFO ci;
    // The record goes to callers as raw bytes, so whatever is not set below must not carry old
    // stack contents.
    memset(&ci, 0, sizeof(ci));
    ci.country = c.country;
    ci.codepage = codepage;
    ci.fsDateFmt = c.dateFormat;
    strcpy(ci.szCurrency, c.currency);
    strcpy(ci.szThousandsSeparator, c.thousands);
    strcpy(ci.szDecimal, c.decimal);
    strcpy(ci.szDateSeparator, c.dateSeparator);
    strcpy(ci.szTimeSeparator, ":");
    ci.fsCurrencyFmt = c.currencyFormat;
    ci.cDecimalPlace = c.decimalPlaces;
    ci.fsTimeFmt = c.timeFormat;
    strcpy(ci.szDataSeparator, c.dataSeparator);
    return ci;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP)
{
    if (!pcCP || (!arCP && cb))
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(arCP, cb); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(pcCP, sizeof(*pcCP)); rc != NO_ERROR)
        return rc;
    PreparedCodePages prepared = preparedCodePages();
    // Only whole entries are copied. With 4-byte ULONGs, cb 8 takes both pages; cb 4 or 7 takes
    // just the current one, sets *pcCP to 4 and returns ERROR_CPLIST_TOO_SMALL. With cb 0, arCP
    // may be null and *pcCP becomes 0.
    ULONG fit = cb / sizeof(ULONG), n = sizeof(prepared.pages) / sizeof(prepared.pages[0]);
    ULONG copy = fit < n ? fit : n;
    memcpy(arCP, prepared.pages, copy * sizeof(ULONG));
    *pcCP = copy * sizeof(ULONG);
    return copy < n ? ERROR_CPLIST_TOO_SMALL : NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryCtryInfo(ULONG cb, PCOUNTRYCODE pcc, PCOUNTRYINFO pci, PULONG pcbActual)
{
    if (!pcc || !pcbActual || (!pci && cb))
        return ERROR_INVALID_PARAMETER;
    for (auto [p, n] : {std::pair<const void *, size_t>{pci, cb}, {pcc, sizeof(*pcc)}, {pcbActual, sizeof(*pcbActual)}})
        if (APIRET rc = checkLowBuffer(p, n); rc != NO_ERROR)
            return rc;
    const Country &country = currentCountry();
    // Country 0 means the instance's own. Another number fails even when kCountries has it: with
    // 49 set, a query for 33 is refused.
    if (pcc->country != 0 && pcc->country != country.country)
        return ERROR_NO_COUNTRY_OR_CODEPAGE;
    PreparedCodePages prepared = preparedCodePages();
    if (pcc->codepage != 0 && pcc->codepage != prepared.pages[0] && pcc->codepage != prepared.pages[1])
        return ERROR_NO_COUNTRY_OR_CODEPAGE;
    // Code page 0 takes the current one. Asking for the other prepared page changes only the
    // number reported, not the conventions.
    COUNTRYINFO ci = countryInfo(country, pcc->codepage ? pcc->codepage : prepared.pages[0]);
    // A short buffer gets the front of the record and still NO_ERROR, unlike in DosQueryCp;
    // *pcbActual tells the bytes copied, not the size needed.
    ULONG n = cb < sizeof(ci) ? cb : ULONG(sizeof(ci));
    memcpy(pci, &ci, n);
    *pcbActual = n;
    return NO_ERROR;
}

}  // extern "C"
