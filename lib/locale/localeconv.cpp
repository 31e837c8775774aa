// localeconv: the numeric and monetary conventions of the current locale,
// the record itself; nothing is copied.
#include <locale.h>

#include <PellanLIBC/locale.h>

struct lconv *localeconv(void)
{
    return &__libc_gLocaleLconv.s;
}
