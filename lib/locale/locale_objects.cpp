// __libc_localeCreateObjects: the locale object of a locale name and the
// conversion object of its code page, with the name of the code page
// actually used; and the errno values of the Unicode API's results.
#include <errno.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/os2calls.h>

#include "locale/ascii_case.h"
#include "locale/setlocale_build.h"

namespace {

constexpr size_t kCodepageChars = 64;
// The errno value of a process code page that cannot be read; it has no
// name of its own.
constexpr int kErrnoNoCodepage = 88;

// The name of the code page narrowed into 64 bytes, with the common names
// of UTF-8 and UCS-2 in one spelling.
void storeActualName(const UniChar *puc, char *psz)
{
    size_t i = 0;
    for (; i < kCodepageChars - 1 && puc[i]; ++i)
        psz[i] = static_cast<char>(puc[i]);
    psz[i] = '\0';
    static const char *const s_apszUtf8[] = {"ibm-1208", "utf-8", "utf8"};
    static const char *const s_apszUcs2[] = {"ibm-1200", "ucs-2", "ucs2"};
    for (const char *pszUtf8 : s_apszUtf8)
        if (corvx0::asciiCaseEqual(psz, pszUtf8))
            strcpy(psz, "UTF-8");
    for (const char *pszUcs2 : s_apszUcs2)
        if (corvx0::asciiCaseEqual(psz, pszUcs2))
            strcpy(psz, "UCS-2");
}

}  // namespace

int __libc_localeErrno(int rc)
{
    switch (rc) {
    case ULS_MAXFILESPERPROC:
        return -EMFILE;
    case ULS_MAXFILES:
        return -ENFILE;
    case ULS_BADHANDLE:
    case ULS_BADOBJECT:
        return -EBADF;
    case ULS_NOTIMPLEMENTED:
        return -ENOSYS;
    case ULS_NOMEMORY:
        return -ENOMEM;
    case ULS_RANGE:
        return -ERANGE;
    default:
        return -EINVAL;
    }
}

int __libc_localeCreateObjects(const char *pszLocale, const char *pszCodepage, char *pszCodepageActual,
                               LocaleObject *plobj, UconvObject *puobj)
{
    const bool fC = corvx0::isCLocale(pszLocale);
    LocaleObject lobj = nullptr;
    int rc = UniCreateLocaleObject(UNI_MBS_STRING_POINTER, fC ? "C" : pszLocale, &lobj);
    if (rc != ULS_SUCCESS) {
        LOCALE_LOG("UniCreateLocaleObject(,%p:{%s},) -> rc=%d\n", pszLocale, pszLocale, rc);
        return __libc_localeErrno(rc);
    }

    UniChar aucCodepage[kCodepageChars];
    if (pszCodepage && *pszCodepage) {
        if (__libc_TranslateCodepage(pszCodepage, aucCodepage, kCodepageChars) != 0) {
            UniFreeLocaleObject(lobj);
            return -EINVAL;
        }
    } else if (fC) {
        static const UniChar s_aucLatin1[] = {'I', 'S', 'O', '8', '8', '5', '9', '-', '1', 0};
        memcpy(aucCodepage, s_aucLatin1, sizeof s_aucLatin1);
    } else {
        ULONG aulCp[4] = {0};
        ULONG cb = 0;
        const APIRET rcDos = SafeDosQueryCp(sizeof aulCp, aulCp, &cb);
        if (rcDos != NO_ERROR) {
            LOCALE_LOG("DosQueryCp failed with rc=%d\n", static_cast<int>(rcDos));
            UniFreeLocaleObject(lobj);
            return -kErrnoNoCodepage;
        }
        if (cb < sizeof(ULONG))
            LOCALE_LOG("cb >= sizeof(ULONG)\n");
        LOCALE_LOG("locale: using process codepage %ld\n", static_cast<long>(aulCp[0]));
        rc = UniMapCpToUcsCp(aulCp[0], aucCodepage, kCodepageChars);
        if (rc != ULS_SUCCESS) {
            LOCALE_LOG("UniMapCpToUcsCp(%ld,,) -> %d\n", static_cast<long>(aulCp[0]), rc);
            UniFreeLocaleObject(lobj);
            return __libc_localeErrno(rc);
        }
    }

    UconvObject uobj = nullptr;
    rc = UniCreateUconvObject(aucCodepage, &uobj);
    if (rc != ULS_SUCCESS) {
        LOCALE_LOG("UniCreateUconvObject(%ls,) -> rc=%d\n", aucCodepage, rc);
        UniFreeLocaleObject(lobj);
        return __libc_localeErrno(rc);
    }
    if (pszCodepageActual)
        storeActualName(aucCodepage, pszCodepageActual);
    *plobj = lobj;
    *puobj = uobj;
    return 0;
}
