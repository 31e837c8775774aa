// The fork child's locale: the lock of setlocale is free, and the Unicode
// API objects of LC_CTYPE and LC_COLLATE, which do not survive a fork, are
// made again from the category names.
#include <string.h>

#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "locale/setlocale_build.h"
#include "locale/setlocale_state.h"

namespace {

constexpr size_t kNameBytes = 256;

// New objects for the name pszName in place of those of *puobj and
// *plobj that exist; the others are released at once.
int recreate(const char *pszName, UconvObject *puobj, LocaleObject *plobj)
{
    if (!*puobj && !*plobj)
        return 0;
    char sz[kNameBytes];
    strncpy(sz, pszName, sizeof sz - 1);
    sz[sizeof sz - 1] = '\0';
    if (char *pch = strchr(sz, '@'))
        *pch = '\0';
    char *pszCodepage = strchr(sz, '.');
    if (pszCodepage)
        *pszCodepage++ = '\0';
    LocaleObject lobj = nullptr;
    UconvObject uobj = nullptr;
    const int rc = __libc_localeCreateObjects(sz, pszCodepage, nullptr, &lobj, &uobj);
    if (rc) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, "setlocalForkChild1",
                      "__libc_localeCreateObjects(%s) -> %d\n", pszName, rc);
        return rc;
    }
    if (*puobj)
        *puobj = uobj;
    else
        UniFreeUconvObject(uobj);
    if (*plobj)
        *plobj = lobj;
    else
        UniFreeLocaleObject(lobj);
    return 0;
}

int setlocalForkChild1(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    using corvx0::gLocale;
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    gLocale.lock = 0;
    int rc = recreate(gLocale.apszNames[LC_CTYPE + 1], &__libc_GLocaleCtype.uobj, &__libc_GLocaleCtype.lobj);
    if (!rc)
        rc = recreate(gLocale.apszNames[LC_COLLATE + 1], &__libc_gLocaleCollate.uobj, &__libc_gLocaleCollate.lobj);
    return rc;
}

}  // namespace

__LIBC_FORK_CHILD1(setlocalForkChild1, 0xFFFFFF00U);
