// The date and time names and the yes/no answers of the C locale: the
// English names, the POSIX formats and the "^[yY]"/"^[nN]" expressions.
#include <PellanLIBC/locale.h>

namespace {

// Supplies the C locale's time and message records, each as a modifiable copy and a const default
// expanded from the same macro. The two copies point at the same strings, so writing into a string
// through one would change the other. The strings have static storage and must not be passed to
// free.
char gszJan[] = "Jan", gszFeb[] = "Feb", gszMar[] = "Mar", gszApr[] = "Apr", gszMay[] = "May", gszJun[] = "Jun",
     gszJul[] = "Jul", gszAug[] = "Aug", gszSep[] = "Sep", gszOct[] = "Oct", gszNov[] = "Nov", gszDec[] = "Dec";
// May is missing here because its short and full names are the same, so both month lists use
// gszMay.
char gszJanuary[] = "January", gszFebruary[] = "February", gszMarch[] = "March", gszApril[] = "April",
     gszJune[] = "June", gszJuly[] = "July", gszAugust[] = "August", gszSeptember[] = "September",
     gszOctober[] = "October", gszNovember[] = "November", gszDecember[] = "December";
char gszSun[] = "Sun", gszMon[] = "Mon", gszTue[] = "Tue", gszWed[] = "Wed", gszThu[] = "Thu", gszFri[] = "Fri",
     gszSat[] = "Sat";
char gszSunday[] = "Sunday", gszMonday[] = "Monday", gszTuesday[] = "Tuesday", gszWednesday[] = "Wednesday",
     gszThursday[] = "Thursday", gszFriday[] = "Friday", gszSaturday[] = "Saturday";
// %e pads the day with a space, so the 4th prints as " 4", while %d in the short date gives "04".
char gszDateTime[] = "%a %b %e %H:%M:%S %Y", gszDate[] = "%m/%d/%y", gszTime[] = "%H:%M:%S";
char gszAm[] = "AM", gszPm[] = "PM", gszAmPm[] = "%I:%M:%S %p";
char gszEmpty[] = "", gszSlash[] = "/", gszColon[] = ":";
char gszYesExpr[] = "^[yY]", gszNoExpr[] = "^[nN]";

}  // namespace

// The values are positional and must follow the member order of the record. Months start at
// January and weekdays at Sunday, matching tm_mon and tm_wday, so a tm_wday of 3 selects "Wed".
#define C_TIME                                                                                                 \
    {{gszJan, gszFeb, gszMar, gszApr, gszMay, gszJun, gszJul, gszAug, gszSep, gszOct, gszNov, gszDec},         \
     {gszJanuary, gszFebruary, gszMarch, gszApril, gszMay, gszJune, gszJuly, gszAugust, gszSeptember,          \
      gszOctober, gszNovember, gszDecember},                                                                   \
     {gszSun, gszMon, gszTue, gszWed, gszThu, gszFri, gszSat},                                                 \
     {gszSunday, gszMonday, gszTuesday, gszWednesday, gszThursday, gszFriday, gszSaturday},                    \
     gszDateTime, gszDate, gszTime, gszAm, gszPm, gszAmPm, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, \
     gszSlash, gszColon, gszEmpty, 1}

__libc_LocaleTime __libc_gLocaleTime = C_TIME;
const __libc_LocaleTime __libc_gLocaleTimeDefault = C_TIME;

#define C_MSG {gszYesExpr, gszNoExpr, gszEmpty, gszEmpty, 1}

__libc_localeMsg __libc_gLocaleMsg = C_MSG;
const __libc_localeMsg __libc_gLocaleMsgDefault = C_MSG;
