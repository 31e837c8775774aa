// National language support: DosQueryCp and DosQueryCtryInfo for the
// system's default country.
#include <os2/errors.h>
#include <os2/nls.h>
#include <string.h>

#include <initializer_list>
#include <utility>

#include "arena.h"

using os2::checkLowBuffer;

namespace {

constexpr ULONG kDefaultCountry = 1;             // United States
const ULONG kCodePages[] = {850, 437};           // the current one first, then the prepared ones

COUNTRYINFO defaultCountry()
{
    COUNTRYINFO ci;
    memset(&ci, 0, sizeof(ci));
    ci.country = kDefaultCountry;
    ci.codepage = kCodePages[0];
    ci.fsDateFmt = 0;                            // month-day-year
    strcpy(ci.szCurrency, "$");
    strcpy(ci.szThousandsSeparator, ",");
    strcpy(ci.szDecimal, ".");
    strcpy(ci.szDateSeparator, "-");
    strcpy(ci.szTimeSeparator, ":");
    ci.fsCurrencyFmt = 0;                        // symbol first, no blank
    ci.cDecimalPlace = 2;
    ci.fsTimeFmt = 0;                            // 12-hour clock
    strcpy(ci.szDataSeparator, ",");
    return ci;
}

bool preparedCodePage(ULONG cp)
{
    for (ULONG p : kCodePages)
        if (p == cp)
            return true;
    return false;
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
    ULONG fit = cb / sizeof(ULONG), n = sizeof(kCodePages) / sizeof(kCodePages[0]);
    ULONG copy = fit < n ? fit : n;
    memcpy(arCP, kCodePages, copy * sizeof(ULONG));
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
    if (pcc->country != 0 && pcc->country != kDefaultCountry)
        return ERROR_NO_COUNTRY_OR_CODEPAGE;
    if (pcc->codepage != 0 && !preparedCodePage(pcc->codepage))
        return ERROR_NO_COUNTRY_OR_CODEPAGE;
    COUNTRYINFO ci = defaultCountry();
    if (pcc->codepage)
        ci.codepage = pcc->codepage;
    ULONG n = cb < sizeof(ci) ? cb : ULONG(sizeof(ci));
    memcpy(pci, &ci, n);
    *pcbActual = n;
    return NO_ERROR;
}

}  // extern "C"
