// nl_langinfo: the current text of an item, from the records of the
// locale categories; "" for an item that has none.
#include <langinfo.h>

#include <PellanLIBC/locale.h>
#include <PellanLIBC/logging.h>

// Each of the four name ranges is answered by an offset from its first item, so ABDAY_1 + 2 gives
// swdays[2]; this needs the constants of a range to be consecutive and in the order of the array.
// The result is the record's own string, not a copy, so the caller must not free it.
char *nl_langinfo(nl_item item)
{
    // The return type is a plain char *, so the empty text needs a writable array; static storage
    // keeps it valid after the return.
    static char s_szEmpty[] = "";
    const __libc_LocaleTime &t = __libc_gLocaleTime;
    const __libc_localeLconv &l = __libc_gLocaleLconv;
    const __libc_localeMsg &m = __libc_gLocaleMsg;
    if (item >= ABDAY_1 && item <= ABDAY_7)
        return t.swdays[item - ABDAY_1];
    if (item >= DAY_1 && item <= DAY_7)
        return t.lwdays[item - DAY_1];
    if (item >= ABMON_1 && item <= ABMON_12)
        return t.smonths[item - ABMON_1];
    if (item >= MON_1 && item <= MON_12)
        return t.lmonths[item - MON_1];
    switch (item) {
    case D_T_FMT: return t.date_time_fmt;
    case D_FMT: return t.date_fmt;
    case T_FMT: return t.time_fmt;
    case AM_STR: return t.am;
    case PM_STR: return t.pm;
    case RADIXCHAR: return l.s.decimal_point;
    case THOUSEP: return l.s.thousands_sep;
    case YESSTR: return m.pszYesStr;
    case NOSTR: return m.pszNoStr;
    case CRNCYSTR: return l.pszCrncyStr;
    case CODESET: return __libc_GLocaleCtype.szCodeSet;
    case T_FMT_AMPM: return t.ampm_fmt;
    case ERA: return t.era;
    case ERA_D_FMT: return t.era_date_fmt;
    case ERA_D_T_FMT: return t.era_date_time_fmt;
    case ERA_T_FMT: return t.era_time_fmt;
    case ALT_DIGITS: return t.alt_digits;
    case YESEXPR: return m.pszYesExpr;
    case NOEXPR: return m.pszNoExpr;
    case DATESEP: return t.datesep;
    case TIMESEP: return t.timesep;
    case LISTSEP: return t.listsep;
    }
    // Only an item that matched no range and no case gets here.
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_LOCALE, "nl_langinfo", "ret \"\" - Unknown item %d\n",
                  item);
    return s_szEmpty;
}
