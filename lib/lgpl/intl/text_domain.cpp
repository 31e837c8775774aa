// The default text domain and the bindings of domains to directories and
// output code sets.
#include <stdlib.h>
#include <string.h>

#include <libintl.h>

#include "catalog_files.h"

// Keeps the current message domain and a list of settings per domain behind three public calls.
// bindtextdomain and bind_textdomain_codeset share bindingValue, which looks the domain up with
// findBinding and creates its entry on the first set; textdomain works on the current name alone.
// A null value only reads, while a successful set raises _nl_msg_cat_cntr even if the value is
// unchanged. The two default strings are static arrays recognised by address, which keeps them
// away from free.
const char _nl_default_dirname[] = "/@unixroot/usr/locale";
const char _nl_default_default_domain[] = "messages";
const char *_nl_current_default_domain = _nl_default_default_domain;
struct binding *_nl_domain_bindings;
int _nl_msg_cat_cntr;

namespace corvx0::intl {

_fmutex gmtxGettext = _FMUTEX_INITIALIZER_EX(0, "LIBC gettext");

}  // namespace corvx0::intl

using corvx0::intl::Lock;

namespace {

// The binding of a domain, or null; *pppInsert is where a new one goes.
struct binding *findBinding(const char *pszDomain, struct binding ***pppInsert)
{
    // The list stays in strcmp order, so the walk can stop at the first name not below the wanted
    // one. With "a" and "c" bound, "b" stops at "c" and pppInsert receives the next link of "a".
    struct binding **pp = &_nl_domain_bindings;
    int i = 1;
    while (*pp && (i = strcmp((*pp)->domainname, pszDomain)) < 0)
        pp = &(*pp)->next;
    *pppInsert = pp;
    return *pp && i == 0 ? *pp : nullptr;
}

// Sets or reads the directory (fCodeset false) or the output code set of a
// domain's binding.
const char *bindingValue(const char *pszDomain, const char *pszValue, bool fCodeset)
{
    if (!pszDomain || !*pszDomain)
        return nullptr;
    Lock lock;
    struct binding **ppInsert;
    struct binding *p = findBinding(pszDomain, &ppInsert);
    if (!pszValue) {
        if (fCodeset)
            return p ? p->codeset : nullptr;
        return p ? p->dirname : _nl_default_dirname;
    }
    char *pszCopy;
    // The default directory is stored as the shared array itself, because the test before free
    // compares addresses, not text.
    if (!fCodeset && strcmp(pszValue, _nl_default_dirname) == 0)
        pszCopy = const_cast<char *>(_nl_default_dirname);
    else if (!(pszCopy = strdup(pszValue)))
        return nullptr;
    // The value is already copied here, so running out of memory leaves the list as it was.
    if (!p) {
        const size_t cch = strlen(pszDomain);
        p = static_cast<struct binding *>(malloc(sizeof(struct binding) + cch));
        if (!p) {
            if (pszCopy != _nl_default_dirname)
                free(pszCopy);
            return nullptr;
        }
        memcpy(p->domainname, pszDomain, cch + 1);
        p->dirname = const_cast<char *>(_nl_default_dirname);
        p->codeset_cntr = 0;
        p->codeset = nullptr;
        p->next = *ppInsert;
        *ppInsert = p;
    }
    char **ppszField = fCodeset ? &p->codeset : &p->dirname;
    if (*ppszField && *ppszField != _nl_default_dirname)
        free(*ppszField);
    *ppszField = pszCopy;
    if (fCodeset)
        ++p->codeset_cntr;
    ++_nl_msg_cat_cntr;
    return pszCopy;
}

}  // namespace

char *textdomain(const char *domainname)
{
    Lock lock;
    if (!domainname)
        return const_cast<char *>(_nl_current_default_domain);
    const char *pszOld = _nl_current_default_domain;
    if (!*domainname || strcmp(domainname, _nl_default_default_domain) == 0)
        _nl_current_default_domain = _nl_default_default_domain;
    else if (strcmp(domainname, pszOld) != 0) {
        char *pszNew = strdup(domainname);
        if (!pszNew)
            return nullptr;
        _nl_current_default_domain = pszNew;
    }
    // The new name was duplicated before this free because domainname may point into the old one,
    // for instance at its tail.
    if (pszOld != _nl_current_default_domain && pszOld != _nl_default_default_domain)
        free(const_cast<char *>(pszOld));
    ++_nl_msg_cat_cntr;
    return const_cast<char *>(_nl_current_default_domain);
}

char *bindtextdomain(const char *domainname, const char *dirname)
{
    return const_cast<char *>(bindingValue(domainname, dirname, false));
}

char *bind_textdomain_codeset(const char *domainname, const char *codeset)
{
    return const_cast<char *>(bindingValue(domainname, codeset, true));
}
