// The names in force and the lock of setlocale, for its fork callback.
#ifndef LIB_LOCALE_SETLOCALE_STATE_H
#define LIB_LOCALE_SETLOCALE_STATE_H

#include <PellanLIBC/locale.h>

namespace corvx0 {

struct CategoryName {
    const char *pszName;
    unsigned cch;
};

// Indexed by category + 1.
extern const CategoryName kCategoryNames[7];
extern __libc_LocaleGlobal gLocale;

bool isStaticName(const char *psz);
void freeName(char *psz);

}  // namespace corvx0

#endif
