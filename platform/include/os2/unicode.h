/* The Unicode API: UCS-2 characters, locale objects (LIBUNI) and code page
   conversion objects (UCONV).

   Every call returns 0 (ULS_SUCCESS) or one of the ULS_ codes below, except
   the character queries, which return their answer. Programs reach the
   calls through the pseudo-modules LIBUNI and UCONV by ordinal
   (<os2/ordinals.h>); the objects belong to the process that made them and
   do not survive into another process. */
#ifndef OS2_UNICODE_H
#define OS2_UNICODE_H

#include <os2/types.h>
#include <stddef.h>

OS2_EXTERN_C_BEGIN

typedef unsigned short UniChar;         /* one UCS-2 unit */
typedef void *LocaleObject;
typedef void *UconvObject;
typedef int LocaleItem;

/* Result codes. */
#define ULS_SUCCESS             0x00000
#define ULS_OTHER               0x20401
#define ULS_ILLEGALSEQUENCE     0x20402 /* input that is no character of the code page */
#define ULS_MAXFILESPERPROC     0x20403 /* too many objects in this process */
#define ULS_MAXFILES            0x20404 /* too many objects in the system */
#define ULS_NOOP                0x20405
#define ULS_BADHANDLE           0x20408
#define ULS_NOTIMPLEMENTED      0x2040C
#define ULS_NOMEMORY            0x2040D
#define ULS_INVALID             0x2040E /* bad argument, or input ending inside a character */
#define ULS_BADOBJECT           0x2040F /* not an object of this kind */
#define ULS_NOTOKEN             0x20410
#define ULS_NOMATCH             0x20411
#define ULS_BUFFERFULL          0x20412 /* the output is full; the progress made is kept */
#define ULS_RANGE               0x20413
#define ULS_UNSUPPORTED         0x20414
#define ULS_BADATTR             0x20415
#define ULS_BADVALUE            0x20416

/* ---- Locale objects (LIBUNI) ------------------------------------------ */

/* How UniCreateLocaleObject's name is given. */
#define UNI_TOKEN_POINTER       1
#define UNI_MBS_STRING_POINTER  2       /* a char string: "C", "POSIX", "de_DE", "" (the default) */
#define UNI_UCS_STRING_POINTER  3       /* a UniChar string */

/* The numeric and monetary conventions of a locale. A number field holds
   255 where the locale gives no value; a grouping array ends at an element
   that is 0 or -1. */
typedef struct _UniLconv {
    UniChar *decimal_point;
    UniChar *thousands_sep;
    short   *grouping;
    UniChar *int_curr_symbol;
    UniChar *currency_symbol;
    UniChar *mon_decimal_point;
    UniChar *mon_thousands_sep;
    short   *mon_grouping;
    UniChar *positive_sign;
    UniChar *negative_sign;
    short    int_frac_digits;
    short    frac_digits;
    short    p_cs_precedes;
    short    p_sep_by_space;
    short    n_cs_precedes;
    short    n_sep_by_space;
    short    p_sign_posn;
    short    n_sign_posn;
    short    os2_mondecpt;       /* unused */
    UniChar *debit_sign;
    UniChar *credit_sign;
    UniChar *left_parenthesis;
    UniChar *right_parenthesis;
} UNILCONV, UniLconv;

/* Locale items, numbered as nl_langinfo numbers them. */
#define LOCI_sDateTime          1       /* D_T_FMT */
#define LOCI_sShortDate         2       /* D_FMT */
#define LOCI_sTimeFormat        3       /* T_FMT */
#define LOCI_s1159              4       /* AM_STR */
#define LOCI_s2359              5       /* PM_STR */
#define LOCI_sAbbrevDayName7    6       /* ABDAY_1 (Sunday) .. 12 ABDAY_7 */
#define LOCI_sDayName7          13      /* DAY_1 (Sunday) .. 19 DAY_7 */
#define LOCI_sAbbrevMonthName1  20      /* ABMON_1 .. 31 ABMON_12 */
#define LOCI_sMonthName1        32      /* MON_1 .. 43 MON_12 */
#define LOCI_sDecimal           44      /* RADIXCHAR */
#define LOCI_sThousand          45      /* THOUSEP */
#define LOCI_sYesString         46      /* YESSTR */
#define LOCI_sNoString          47      /* NOSTR */
#define LOCI_sCurrency          48      /* CRNCYSTR */
#define LOCI_sCodeSet           49      /* CODESET */
#define LOCI_sTimeFmtAmPm       55      /* T_FMT_AMPM */
#define LOCI_sEra               56      /* ERA */
#define LOCI_sEraDateFmt        57      /* ERA_D_FMT */
#define LOCI_sEraDateTimeFmt    58      /* ERA_D_T_FMT */
#define LOCI_sEraTimeFmt        59      /* ERA_T_FMT */
#define LOCI_sAltDigits         60      /* ALT_DIGITS */
#define LOCI_sYesExpr           61      /* YESEXPR */
#define LOCI_sNoExpr            62      /* NOEXPR */
#define LOCI_sDateSep           63      /* date separator */
#define LOCI_sTimeSep           64      /* time separator */
#define LOCI_sListSep           65      /* list separator */

/* The locales are "C" (also "POSIX"), en_US, de_DE, fr_FR and ja_JP, named
   in full or by their language ("de"); a code page (".IBM-850") or modifier
   ("@euro") after the name is ignored, and "" is the locale of the
   instance's country (OS2_COUNTRY), en_US for a country without one. Any
   other name gives ULS_INVALID, UNI_TOKEN_POINTER ULS_UNSUPPORTED. A
   pointer that is no live locale object gives ULS_BADOBJECT. Out pointers
   are written only on success. */
OS2API int APIENTRY UniCreateLocaleObject(int locale_spec_type, const void *locale_spec,
                                          LocaleObject *locale_object);
OS2API int APIENTRY UniFreeLocaleObject(LocaleObject locale_object);
/* The locale name of a country number ("de_DE" for 49), in at most n units
   with its terminator: ULS_INVALID for a country without a locale,
   ULS_BUFFERFULL (nothing written) when n is too small. */
OS2API int APIENTRY UniMapCtryToLocale(ULONG country, UniChar *ucs_locale_name, size_t n);
/* *info is a single block the caller gives back with UniFreeLocaleInfo. */
OS2API int APIENTRY UniQueryLocaleInfo(LocaleObject locale_object, UniLconv **info);
OS2API int APIENTRY UniFreeLocaleInfo(UniLconv *info);
/* *item is a UniChar string the caller gives back with UniFreeMem; a number
   that is no LOCI_ item gives ULS_INVALID. */
OS2API int APIENTRY UniQueryLocaleItem(LocaleObject locale_object, LocaleItem item, UniChar **item_value);
/* Each block goes back once, through its own call: anything else (null
   included) gives ULS_BADOBJECT and is left alone. */
OS2API int APIENTRY UniFreeMem(void *memory);

/* ---- Characters (LIBUNI) ---------------------------------------------- */

/* Character type bits (UniCType.itype). */
#define CT_UPPER        0x0001
#define CT_LOWER        0x0002
#define CT_DIGIT        0x0004
#define CT_SPACE        0x0008
#define CT_PUNCT        0x0010
#define CT_CNTRL        0x0020
#define CT_BLANK        0x0040
#define CT_XDIGIT       0x0080
#define CT_ALPHA        0x0100
#define CT_ALNUM        0x0200
#define CT_GRAPH        0x0400
#define CT_PRINT        0x0800
#define CT_NUMBER       0x1000
#define CT_SYMBOL       0x2000
#define CT_ASCII        0x8000

/* UniCType.extend bits. */
#define C3_NONSPACING   0x0001  /* takes no column: a non-spacing or enclosing mark, a hidden format character */
#define C3_FULLWIDTH    0x0080  /* takes two columns: East Asian width W or F */
#define C3_IDEOGRAPH    0x0100

typedef struct _UniCType {
    USHORT itype;       /* CT_ bits */
    CHAR   bidi;
    CHAR   charset;
    USHORT extend;      /* C3_ bits */
    USHORT codepage;
} UNICTYPE, UniCType;

/* The type record of a character; null for an unassigned one. */
OS2API UniCType *APIENTRY UniQueryCharType(UniChar uc);
/* The integer value of a digit or number character ('7' 7, U+2167 8,
   U+4E07 10000; the hex-digit letters 'A'-'F' and 'a'-'f' 10 to 15); -1
   for any other, and for a value that is no int (U+00BD, one half). */
OS2API int APIENTRY UniQueryNumericValue(UniChar uc);
OS2API UniChar APIENTRY UniToupper(UniChar uc);
OS2API UniChar APIENTRY UniTolower(UniChar uc);
/* Case maps under a locale's rules: the simple maps of UniToupper and
   UniTolower in every locale (the object, null included, is not read). */
OS2API UniChar APIENTRY UniTransUpper(LocaleObject locale_object, UniChar uc);
OS2API UniChar APIENTRY UniTransLower(LocaleObject locale_object, UniChar uc);

/* ---- Strings (LIBUNI) ------------------------------------------------- */

/* A null string reads as the empty string. A locale object collates by
   UCS-2 value ("C", "POSIX") or alphabetically (the national locales: base
   letters, then accents, then case, lower first); a null object, or one
   that is no live object, collates as "C". */

OS2API size_t APIENTRY UniStrlen(const UniChar *s);
/* Compares at most n units, up to either terminator, in unit order: the
   difference of the first two units that differ, 0 when none do. */
OS2API int APIENTRY UniStrncmp(const UniChar *a, const UniChar *b, size_t n);
/* Comparison by the locale's collation: negative, 0 or positive. */
OS2API int APIENTRY UniStrcoll(LocaleObject locale_object, const UniChar *a, const UniChar *b);
/* Writes at most n units of the collation key of src (terminated when
   room is left) and returns the key's length in units (n 0 or a null dst
   only measures); comparing two keys with UniStrncmp orders them as
   UniStrcoll orders their strings. No unit of a key is 0, and the key of
   one character has at most 7 units. */
OS2API size_t APIENTRY UniStrxfrm(LocaleObject locale_object, UniChar *dst, const UniChar *src, size_t n);

/* ---- Conversion objects (UCONV) --------------------------------------- */

/* uconv_attribute_t.options bits. */
#define UCONV_OPTION_SUBST_FROM_UCS 0x01   /* FromUcs writes the substitution byte(s) */
#define UCONV_OPTION_SUBST_TO_UCS   0x02   /* ToUcs writes U+FFFD */

/* Encoding schemes (uconv_attribute_t.esid). */
#define ESID_sbcs_data          0x2100
#define ESID_sbcs_pc            0x3100
#define ESID_sbcs_iso           0x4100
#define ESID_sbcs_windows       0x4105
#define ESID_sbcs_ebcdic        0x1100
#define ESID_dbcs_data          0x2200
#define ESID_dbcs_pc            0x3200
#define ESID_mbcs_euc           0x4403
#define ESID_ucs_2              0x7200
#define ESID_utf8               0x7807

/* The attributes of a conversion object (60 bytes). */
typedef struct _uconv_attribute_t {
    ULONG   version;
    char    mb_min_len;         /* shortest character in bytes */
    char    mb_max_len;         /* longest character in bytes */
    char    usc_min_len;        /* UCS-2 units per character */
    char    usc_max_len;
    USHORT  esid;               /* encoding scheme */
    char    options;            /* UCONV_OPTION_ bits; none when the object is made */
    char    state;              /* the shift state: 0 is the initial one (the only one
                                   of the stateless code pages, which keep what is set) */
    USHORT  endian_source;
    USHORT  endian_target;
    ULONG   displaymask;
    ULONG   converttype;        /* kept for the caller; changes no conversion */
    USHORT  subchar_len;
    USHORT  subuni_len;
    char    subchar[16];        /* the substitution bytes (0x3F; U+FFFD for IBM-1200) */
    UniChar subuni[8];          /* the substitution character */
} uconv_attribute_t;

/* A conversion object for a code page named in UCS-2 ("IBM-850",
   "IBM-1200@endian=big", "" for the process code page); names match
   without regard to case, and an unknown one gives ULS_INVALID. */
OS2API int APIENTRY UniCreateUconvObject(const UniChar *code_set, UconvObject *uobj);
OS2API int APIENTRY UniFreeUconvObject(UconvObject uobj);
/* The attributes (the first size bytes of the record), the length of the
   character each first byte starts (first[256]: 1 to 3, 0xFF for a byte
   that starts none); other and udcrange are not filled here. Any output
   may be null. */
OS2API int APIENTRY UniQueryUconvObject(UconvObject uobj, uconv_attribute_t *attr, size_t size,
                                        char first[256], char other[256], void *udcrange);
/* Sets options, state and converttype from *attr (ULS_BADATTR for an
   option bit without a meaning). */
OS2API int APIENTRY UniSetUconvObject(UconvObject uobj, uconv_attribute_t *attr);
/* The UCS-2 name of a code page number ("IBM-850" for 850; 0 is the
   process code page), in at most n units, terminator included. */
OS2API int APIENTRY UniMapCpToUcsCp(ULONG ulCodePage, UniChar *ucsCodePage, size_t n);
/* Conversions: the pointers and counts advance over exactly what was
   converted; *subst (may be null) grows by the characters substituted.
   ULS_BUFFERFULL: the next character does not fit the output (a full
   output is reported before the next character is read); ULS_INVALID:
   the input ends inside a character; ULS_ILLEGALSEQUENCE: the next
   character has no counterpart and the options ask for no substitution. */
OS2API int APIENTRY UniUconvToUcs(UconvObject uobj, void **inbuf, size_t *inbytes,
                                  UniChar **outbuf, size_t *outchars, size_t *subst);
OS2API int APIENTRY UniUconvFromUcs(UconvObject uobj, UniChar **inbuf, size_t *inchars,
                                    void **outbuf, size_t *outbytes, size_t *subst);

OS2_EXTERN_C_END

#endif
