/* National language support: code pages and country information. The
   system's default country is the United States (1) with code page 850;
   437 is the second prepared code page. */
#ifndef OS2_NLS_H
#define OS2_NLS_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

typedef struct _COUNTRYCODE {
    ULONG country;              /* 0: the current country */
    ULONG codepage;             /* 0: the current code page */
} COUNTRYCODE, *PCOUNTRYCODE;

typedef struct _COUNTRYINFO {
    ULONG  country;
    ULONG  codepage;
    ULONG  fsDateFmt;           /* 0 month-day-year, 1 day-month-year, 2 year-month-day */
    CHAR   szCurrency[5];
    CHAR   szThousandsSeparator[2];
    CHAR   szDecimal[2];
    CHAR   szDateSeparator[2];
    CHAR   szTimeSeparator[2];
    UCHAR  fsCurrencyFmt;
    UCHAR  cDecimalPlace;
    UCHAR  fsTimeFmt;           /* 0 12-hour, 1 24-hour */
    USHORT abReserved1[2];
    CHAR   szDataSeparator[2];
    USHORT abReserved2[5];
} COUNTRYINFO, *PCOUNTRYINFO;

/* The current code page, then the prepared ones, as far as cb bytes hold
   them (ERROR_CPLIST_TOO_SMALL when not all fit). */
OS2API APIRET APIENTRY DosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP);
/* Up to cb bytes of the country record; *pcbActual the bytes stored. */
OS2API APIRET APIENTRY DosQueryCtryInfo(ULONG cb, PCOUNTRYCODE pcc, PCOUNTRYINFO pci, PULONG pcbActual);

OS2_EXTERN_C_END

#endif
