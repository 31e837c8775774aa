/* The texts of the current locale by item number. */
#ifndef _LANGINFO_H_
#define _LANGINFO_H_

#include <sys/cdefs.h>

/* A plain int, so an item can be computed from a base number, such as DAY_1 + n, without a cast. */
typedef int nl_item;

#define D_T_FMT     1
#define D_FMT       2
#define T_FMT       3
#define AM_STR      4
#define PM_STR      5
/* Each run of names is consecutive and the week starts on Sunday, so ABDAY_1 + tm_wday selects the
   day: Wednesday is 6 + 3 = 9, ABDAY_4. Renumbering must keep the runs unbroken. */
#define ABDAY_1     6
#define ABDAY_2     7
#define ABDAY_3     8
#define ABDAY_4     9
#define ABDAY_5     10
#define ABDAY_6     11
#define ABDAY_7     12
#define DAY_1       13
#define DAY_2       14
#define DAY_3       15
#define DAY_4       16
#define DAY_5       17
#define DAY_6       18
#define DAY_7       19
/* Months add tm_mon, which counts from 0: December is 20 + 11 = 31, ABMON_12. The full name lies
   12 higher, at 43. */
#define ABMON_1     20
#define ABMON_2     21
#define ABMON_3     22
#define ABMON_4     23
#define ABMON_5     24
#define ABMON_6     25
#define ABMON_7     26
#define ABMON_8     27
#define ABMON_9     28
#define ABMON_10    29
#define ABMON_11    30
#define ABMON_12    31
#define MON_1       32
#define MON_2       33
#define MON_3       34
#define MON_4       35
#define MON_5       36
#define MON_6       37
#define MON_7       38
#define MON_8       39
#define MON_9       40
#define MON_10      41
#define MON_11      42
#define MON_12      43
#define RADIXCHAR   44
#define THOUSEP     45
#define YESSTR      46
#define NOSTR       47
#define CRNCYSTR    48
#define CODESET     49
/* The numbers jump here: 50 to 54 have no name, so a loop from 1 to LISTSEP also passes through
   numbers without an item. */
#define T_FMT_AMPM  55
#define ERA         56
#define ERA_D_FMT   57
#define ERA_D_T_FMT 58
#define ERA_T_FMT   59
#define ALT_DIGITS  60
/* Unlike YESSTR and NOSTR, these two are extended regular expressions to match an answer against,
   not words to print. */
#define YESEXPR     61
#define NOEXPR      62
#define DATESEP     63
#define TIMESEP     64
#define LISTSEP     65

__BEGIN_DECLS
/* The text of the item in the current locale; "" for an unknown item. */
__LIBC_STD(char *, nl_langinfo, (nl_item));
__END_DECLS

#endif
