// wctype: the class of a name, exactly as written (same length, same
// bytes), or 0 for a name that is no class.
#include <string.h>
#include <wctype.h>
#include <ctype.h>

namespace {

struct ClassName {
    const char *pszName;
    unsigned cch;
    wctype_t mask;
};

constexpr ClassName kClasses[] = {
    {"alnum", 5, _CTYPE_A | _CTYPE_D}, {"alpha", 5, _CTYPE_A},     {"blank", 5, _CTYPE_B},
    {"cntrl", 5, _CTYPE_C},            {"digit", 5, _CTYPE_D},     {"graph", 5, _CTYPE_G},
    {"lower", 5, _CTYPE_L},            {"print", 5, _CTYPE_R},     {"punct", 5, _CTYPE_P},
    {"space", 5, _CTYPE_S},            {"upper", 5, _CTYPE_U},     {"xdigit", 6, _CTYPE_X},
    {"ascii", 5, _CTYPE_Q},            {"ideogram", 8, _CTYPE_I},  {"number", 6, _CTYPE_N},
    {"rune", 4, _CTYPE_RUNE},          {"symbol", 6, _CTYPE_Y},
};

}  // namespace

wctype_t wctype(const char *pszName)
{
    const size_t cch = strlen(pszName);
    for (const ClassName &c : kClasses)
        if (c.cch == cch && memcmp(c.pszName, pszName, cch) == 0)
            return c.mask;
    return 0;
}
