// The gettext family: a message looked up by domain, category and language
// in the catalogs of the domain's directory, converted to the output code
// set, the plural form chosen by the catalog's rule. Found translations are
// cached per message, domain, category and language list; the cache, the
// bindings and the loaded catalogs are used under one mutex.
#include <errno.h>
#include <locale.h>
#include <search.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <libintl.h>

#include "catalog_files.h"

using corvx0::intl::Lock;

namespace {

// The directory names of the categories, from LC_ALL (-1) to LC_MESSAGES.
const char *const kCategoryNames[] = {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LC_NUMERIC",
                                      "LC_MONETARY", "LC_TIME", "LC_MESSAGES"};

const char *categoryName(int category)
{
    return category >= -1 && category <= LC_MESSAGES ? kCategoryNames[category + 1] : "LC_XXX";
}

// Set when the real and effective user or group ids differ: languages that
// name paths are not used then.
int enable_secure = -1;

bool secure()
{
    if (enable_secure < 0)
        enable_secure = getuid() != geteuid() ||
                        getgid() != getegid();
    return enable_secure;
}

// A found translation. The strings it is known by follow it.
struct known_translation_t {
    const char *domainname;
    int category;
    int counter;                    // _nl_msg_cat_cntr when it was found
    struct loaded_l10nfile *domain; // the catalog it came from
    const char *translation;
    size_t translation_length;
    const char *languages;          // the language list it was looked up with
    const char *msgid;
};

void *gpCacheRoot;

int transcmp(const void *pv1, const void *pv2)
{
    const auto *p1 = static_cast<const known_translation_t *>(pv1);
    const auto *p2 = static_cast<const known_translation_t *>(pv2);
    int i = strcmp(p1->msgid, p2->msgid);
    if (i == 0)
        i = strcmp(p1->domainname, p2->domainname);
    if (i == 0)
        i = p1->category - p2->category;
    if (i == 0)
        i = strcmp(p1->languages, p2->languages);
    return i;
}

// The cache entry of a found translation (nothing when memory runs short).
void remember(const known_translation_t &key, struct loaded_l10nfile *pDomain, const char *pszTranslation,
              size_t cbTranslation)
{
    const size_t cchMsgid = strlen(key.msgid), cchDomain = strlen(key.domainname), cchLangs = strlen(key.languages);
    auto *p = static_cast<known_translation_t *>(
        malloc(sizeof(known_translation_t) + cchMsgid + cchDomain + cchLangs + 3));
    if (!p)
        return;
    char *pch = reinterpret_cast<char *>(p + 1);
    p->msgid = static_cast<char *>(memcpy(pch, key.msgid, cchMsgid + 1));
    pch += cchMsgid + 1;
    p->domainname = static_cast<char *>(memcpy(pch, key.domainname, cchDomain + 1));
    pch += cchDomain + 1;
    p->languages = static_cast<char *>(memcpy(pch, key.languages, cchLangs + 1));
    p->category = key.category;
    p->counter = _nl_msg_cat_cntr;
    p->domain = pDomain;
    p->translation = pszTranslation;
    p->translation_length = cbTranslation;
    void **ppFound = static_cast<void **>(tsearch(p, &gpCacheRoot, transcmp));
    if (!ppFound)
        free(p);
    else if (*ppFound != p) {  // an outdated entry: take its place
        auto *pOld = static_cast<known_translation_t *>(*ppFound);
        *ppFound = p;
        free(pOld);
    }
}

// The form for n of a plural translation: the forms are separated by NULs.
const char *pluralForm(struct loaded_l10nfile *pDomainFile, const char *pszTranslation, size_t cbTranslation,
                       unsigned long n)
{
    const auto *pDomain = static_cast<const loaded_domain *>(pDomainFile->data);
    unsigned long iForm = plural_eval(pDomain->plural, n);
    if (iForm >= pDomain->nplurals)
        iForm = 0;
    const char *p = pszTranslation, *pEnd = pszTranslation + cbTranslation;
    while (iForm-- > 0) {
        p += __strnlen(p, size_t(pEnd - p)) + 1;
        if (p >= pEnd)
            return pszTranslation;
    }
    return p;
}

// The directory made absolute with the current directory, in a heap block,
// or null.
char *absoluteDirectory(const char *pszDir)
{
    if (pszDir[0] == '/' || pszDir[0] == '\\' || (pszDir[0] && pszDir[1] == ':'))
        return strdup(pszDir);
    const size_t cchDir = strlen(pszDir);
    for (size_t cb = 256;; cb *= 2) {
        char *psz = static_cast<char *>(malloc(cb + 1 + cchDir + 1));
        if (!psz)
            return nullptr;
        if (getcwd(psz, cb)) {
            const size_t cch = strlen(psz);
            if (cch && psz[cch - 1] != '/' && psz[cch - 1] != '\\')
                psz[cch] = '/', memcpy(psz + cch + 1, pszDir, cchDir + 1);
            else
                memcpy(psz + cch, pszDir, cchDir + 1);
            return psz;
        }
        free(psz);
        if (errno != ERANGE || cb > 0x100000)
            return nullptr;
    }
}

// The translation of msgid1 in the catalogs of the list, with its catalog.
const char *lookUp(const char *pszDomain, const char *pszMsgid, const char *pszLanguages, int category,
                   struct loaded_l10nfile **ppDomain, size_t *pcb)
{
    struct binding *pBinding = _nl_domain_bindings;
    while (pBinding && strcmp(pBinding->domainname, pszDomain) < 0)
        pBinding = pBinding->next;
    if (pBinding && strcmp(pBinding->domainname, pszDomain) != 0)
        pBinding = nullptr;
    char *pszDir = absoluteDirectory(pBinding ? pBinding->dirname : _nl_default_dirname);
    const char *pszCategory = categoryName(category);
    const size_t cchCategory = strlen(pszCategory), cchDomain = strlen(pszDomain);
    char *pszFile = static_cast<char *>(malloc(cchCategory + 1 + cchDomain + 4));
    char *pszLanguage = static_cast<char *>(malloc(strlen(pszLanguages) + 1));
    const char *pszFound = nullptr;
    if (pszDir && pszFile && pszLanguage) {
        memcpy(pszFile, pszCategory, cchCategory);
        pszFile[cchCategory] = '/';
        memcpy(pszFile + cchCategory + 1, pszDomain, cchDomain);
        memcpy(pszFile + cchCategory + 1 + cchDomain, ".mo", 4);
        for (const char *p = pszLanguages; *p && !pszFound;) {
            while (*p == ':')
                ++p;
            if (!*p)
                break;
            const size_t cch = strcspn(p, ":");
            memcpy(pszLanguage, p, cch);
            pszLanguage[cch] = '\0';
            p += cch;
            if (strcmp(pszLanguage, "C") == 0 || strcmp(pszLanguage, "POSIX") == 0)
                break;
            if (secure() && strchr(pszLanguage, '/'))
                continue;
            struct loaded_l10nfile *pFile = __libc_nl_find_domain(pszDir, pszLanguage, pszFile, pBinding);
            if (!pFile)
                continue;
            pszFound = __libc_nl_find_msg(pFile, pBinding, pszMsgid, pcb);
            for (struct loaded_l10nfile **pp = pFile->successor; !pszFound && *pp; ++pp)
                if ((pszFound = __libc_nl_find_msg(*pp, pBinding, pszMsgid, pcb)))
                    pFile = *pp;
            if (pszFound)
                *ppDomain = pFile;
        }
    }
    free(pszLanguage);
    free(pszFile);
    free(pszDir);
    return pszFound;
}

}  // namespace

const char *_nl_locale_name(int category, const char *categoryname)
{
    (void)categoryname;
    return setlocale(category, nullptr);
}

char *__dcigettext(const char *domainname, const char *msgid1, const char *msgid2, int plural, unsigned long n,
                   int category)
{
    if (!msgid1)
        return nullptr;
    const int iErrno = errno;
    Lock lock;
    if (!domainname)
        domainname = _nl_current_default_domain;
    // The languages: LANGUAGE unless the category's locale is "C", else the
    // locale's name.
    const char *pszLocale = _nl_locale_name(category, categoryName(category));
    if (!pszLocale)
        pszLocale = "C";
    const char *pszLanguages = getenv("LANGUAGE");
    if (!pszLanguages || !*pszLanguages)
        pszLanguages = pszLocale;
    else if (strcmp(pszLocale, "C") == 0)
        pszLanguages = "C";

    known_translation_t key = {};
    key.domainname = domainname;
    key.category = category;
    key.languages = pszLanguages;
    key.msgid = msgid1;
    struct loaded_l10nfile *pDomain = nullptr;
    const char *pszTranslation = nullptr;
    size_t cbTranslation = 0;
    void **ppFound = static_cast<void **>(tfind(&key, &gpCacheRoot, transcmp));
    if (ppFound && static_cast<known_translation_t *>(*ppFound)->counter == _nl_msg_cat_cntr) {
        const auto *p = static_cast<const known_translation_t *>(*ppFound);
        pDomain = p->domain;
        pszTranslation = p->translation;
        cbTranslation = p->translation_length;
    } else {
        pszTranslation = lookUp(domainname, msgid1, pszLanguages, category, &pDomain, &cbTranslation);
        if (pszTranslation)
            remember(key, pDomain, pszTranslation, cbTranslation);
    }
    const char *pszResult;
    if (!pszTranslation)
        pszResult = !plural || n == 1 ? msgid1 : msgid2;
    else
        pszResult = plural ? pluralForm(pDomain, pszTranslation, cbTranslation, n) : pszTranslation;
    errno = iErrno;
    return const_cast<char *>(pszResult);
}

char *gettext(const char *msgid)
{
    return __dcigettext(nullptr, msgid, nullptr, 0, 0, LC_MESSAGES);
}

char *dgettext(const char *domainname, const char *msgid)
{
    return __dcigettext(domainname, msgid, nullptr, 0, 0, LC_MESSAGES);
}

char *dcgettext(const char *domainname, const char *msgid, int category)
{
    return __dcigettext(domainname, msgid, nullptr, 0, 0, category);
}

char *ngettext(const char *msgid1, const char *msgid2, unsigned long n)
{
    return __dcigettext(nullptr, msgid1, msgid2, 1, n, LC_MESSAGES);
}

char *dngettext(const char *domainname, const char *msgid1, const char *msgid2, unsigned long n)
{
    return __dcigettext(domainname, msgid1, msgid2, 1, n, LC_MESSAGES);
}

char *dcngettext(const char *domainname, const char *msgid1, const char *msgid2, unsigned long n, int category)
{
    return __dcigettext(domainname, msgid1, msgid2, 1, n, category);
}
