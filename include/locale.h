/* Localisation: the categories of the locale, setlocale, and the numeric
   and monetary formatting conventions. */
#ifndef _LOCALE_H_
#define _LOCALE_H_

#include <sys/cdefs.h>

#define __need_NULL
#include <stddef.h>

#define LC_ALL      (-1)
#define LC_COLLATE  0
#define LC_CTYPE    1
#define LC_NUMERIC  2
#define LC_MONETARY 3
#define LC_TIME     4
#define LC_MESSAGES 5

struct lconv {
    char *decimal_point;
    char *thousands_sep;
    char *grouping;
    char *int_curr_symbol;
    char *currency_symbol;
    char *mon_decimal_point;
    char *mon_thousands_sep;
    char *mon_grouping;
    char *positive_sign;
    char *negative_sign;
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
    char int_p_cs_precedes;
    char int_n_cs_precedes;
    char int_p_sep_by_space;
    char int_n_sep_by_space;
    char int_p_sign_posn;
    char int_n_sign_posn;
};

__BEGIN_DECLS
/* The name now in force for the category; with a name, sets it first
   ("" takes it from the environment). Null with errno on failure. */
__LIBC_STD(char *, setlocale, (int, const char *));
/* The conventions of the current locale; the library owns the record. */
__LIBC_STD(struct lconv *, localeconv, (void));
__END_DECLS

#endif
