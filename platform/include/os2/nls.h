/* National language support: code pages and country information. The
   country and the process code page are settings of the machine instance
   (OS2_COUNTRY: 1, 33, 49 or 81, by default 1, the United States;
   OS2_CODEPAGE: any code page that conversion objects know, by default
   850). The second prepared code page is 437 when the process code page is
   850, else 850. */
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
