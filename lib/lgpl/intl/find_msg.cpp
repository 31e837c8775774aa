// Finding a locale's catalog among its candidate files, and a message in a
// catalog through its hash table or by bisection.
#include <stdlib.h>
#include <string.h>

#include "catalog_files.h"

namespace corvx0::intl {

// Picks the catalog for a locale name, then the text of a message in it. __libc_nl_find_domain
// returns a list entry, loading candidates on demand until one has data; __libc_nl_find_msg takes
// such an entry, gets a table index from findIndex and has convertedText turn the index into
// output text. Entries, catalogs and conversions are shared by the whole process, so callers must
// hold gmtxGettext throughout.
long findIndex(const struct loaded_domain *pDomain, const char *pszMsgid)
{
    const string_desc *paOrig = pDomain->orig_tab;
    if (pDomain->hash_size > 2) {
        const uint32_t cSlots = pDomain->hash_size;
        const unsigned long h = __libc_hash_string(pszMsgid);
        const size_t cch = strlen(pszMsgid);
        uint32_t idx = uint32_t(h % cSlots);
        // The step lies in 1..cSlots - 2, and hash_size > 2 keeps the divisor above zero. With 7
        // slots and h = 23, idx starts at 2 and incr is 4, so the probe visits 2, 6, 3.
        const uint32_t incr = 1 + uint32_t(h % (cSlots - 2));
        for (uint32_t c = 0; c < cSlots; ++c) {  // a full table ends too
            const uint32_t uSlot = pDomain->hash_tab[idx];
            if (uSlot == 0)
                return -1;
            const string_desc &s = paOrig[uSlot - 1];
            // strcmp stops at the first NUL, so the singular alone finds an entry stored as
            // singular, NUL, plural. A null pointer marks a dropped system-dependent string.
            if (s.pointer && s.length >= cch && strcmp(s.pointer, pszMsgid) == 0)
                return long(uSlot - 1);
            idx = idx >= cSlots - incr ? idx - (cSlots - incr) : idx + incr;
        }
        return -1;
    }
    // Bisection relies on strcmp order, and just for the first nstrings entries.
    long lo = 0, hi = long(pDomain->nstrings);
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        const int i = strcmp(pszMsgid, paOrig[mid].pointer);
        if (i == 0)
            return mid;
        if (i < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Without a hash table the expanded strings are searched one by one.
    for (uint32_t i = 0; i < pDomain->n_sysdep_strings; ++i) {
        const string_desc &s = pDomain->orig_sysdep_tab[i];
        if (s.pointer && strcmp(s.pointer, pszMsgid) == 0)
            return long(pDomain->nstrings + i);
    }
    return -1;
}

}  // namespace corvx0::intl

namespace {

// The entry itself when it has data, else the first successor with data
// (each loaded once), else the entry.
struct loaded_l10nfile *firstLoaded(struct loaded_l10nfile *pEntry, struct binding *pBinding)
{
    if (pEntry->decided == 0)
        __libc_nl_load_domain(pEntry, pBinding);
    if (pEntry->data)
        return pEntry;
    for (struct loaded_l10nfile **pp = pEntry->successor; *pp; ++pp) {
        if ((*pp)->decided == 0)
            __libc_nl_load_domain(*pp, pBinding);
        if ((*pp)->data)
            return *pp;
    }
    // No candidate has data; the caller still gets an entry, and __libc_nl_find_msg answers null
    // for it.
    return pEntry;
}

}  // namespace

struct loaded_l10nfile *__libc_nl_find_domain(const char *dirname, char *locale, const char *domainname,
                                              struct binding *domainbinding)
{
    const size_t cbDir = strlen(dirname) + 1;
    struct loaded_l10nfile *pEntry = _nl_make_l10nflist(&_nl_loaded_domains, dirname, cbDir, 0, locale, nullptr,
                                                        nullptr, nullptr, nullptr, domainname, 0);
    if (pEntry)
        return firstLoaded(pEntry, domainbinding);

    const char *pszAlias = _nl_expand_alias(locale);
    if (pszAlias) {
        // _nl_explode_name takes a writable name, so the alias is copied; the copy is kept until
        // _nl_make_l10nflist has used the parts.
        locale = strdup(pszAlias);
        if (!locale)
            return nullptr;
    }
    const char *language, *modifier, *territory, *codeset, *normalized;
    const int mask = _nl_explode_name(locale, &language, &modifier, &territory, &codeset, &normalized);
    pEntry = _nl_make_l10nflist(&_nl_loaded_domains, dirname, cbDir, mask, language, territory, codeset, normalized,
                                modifier, domainname, 1);
    free(const_cast<char *>(normalized));
    if (pszAlias)
        free(locale);
    return pEntry ? firstLoaded(pEntry, domainbinding) : nullptr;
}

char *__libc_nl_find_msg(struct loaded_l10nfile *domain_file, struct binding *domainbinding, const char *msgid,
                         size_t *lengthp)
{
    if (domain_file->decided == 0)
        __libc_nl_load_domain(domain_file, domainbinding);
    auto *pDomain = static_cast<loaded_domain *>(const_cast<void *>(domain_file->data));
    if (!pDomain)
        return nullptr;
    const long i = corvx0::intl::findIndex(pDomain, msgid);
    if (i < 0)
        return nullptr;
    // The binding's counter has moved since conv was set up. The old descriptor and table are
    // released first, because the init call overwrites both fields.
    if (pDomain->codeset_cntr != (domainbinding ? domainbinding->codeset_cntr : 0)) {
        __libc_nl_free_domain_conv(pDomain);
        __libc_nl_init_domain_conv(domain_file, pDomain, domainbinding);
    }
    return const_cast<char *>(corvx0::intl::convertedText(pDomain, uint32_t(i), lengthp));
}
