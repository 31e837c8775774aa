// The message catalogs of the gettext family: the bound domains, the
// candidate files of a locale and the loaded .mo files. Everything here is
// process-wide and used under gmtxGettext only.
#ifndef LIB_LGPL_INTL_CATALOG_FILES_H
#define LIB_LGPL_INTL_CATALOG_FILES_H

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/cdefs.h>
#include <sys/fmutex.h>

#include "plural_exp.h"

// A domain bound to a directory or an output code set.
struct binding {
    struct binding *next;
    char *dirname;          // _nl_default_dirname or a heap copy
    int codeset_cntr;       // changes of codeset
    char *codeset;          // output code set, or null
    char domainname[1];     // the name, inline
};

// One candidate file name of a locale.
struct loaded_l10nfile {
    const char *filename;
    int decided;            // 0 not tried, -1 being loaded, 1 decided
    const void *data;       // the loaded_domain, or null
    struct loaded_l10nfile *next;       // _nl_loaded_domains, names descending
    struct loaded_l10nfile *successor[1];  // less specific candidates, null-ended
};

// A string of a catalog as {length without the NUL, pointer}; a dropped
// system-dependent string has a null pointer.
struct string_desc {
    uint32_t length;
    const char *pointer;
};

// A .mo file read into memory. The static string tables are checked at
// loading and kept in this machine's order in orig_tab and trans_tab, with
// the system-dependent strings after them (indices from nstrings on).
struct loaded_domain {
    const char *data;       // the file's contents
    int use_mmap;           // always 0: the file is read
    size_t mmap_size;       // the file's size
    int must_swap;          // the file's byte order differs
    void *malloced;         // the expanded system-dependent strings
    uint32_t nstrings;
    const struct string_desc *orig_tab;
    const struct string_desc *trans_tab;
    uint32_t n_sysdep_strings;
    const struct string_desc *orig_sysdep_tab;   // orig_tab + nstrings
    const struct string_desc *trans_sysdep_tab;  // trans_tab + nstrings
    uint32_t hash_size;     // 0: no hash table
    const uint32_t *hash_tab;
    int must_swap_hash_tab;
    int codeset_cntr;       // the binding's counter when conv was set up
    iconv_t conv;           // (iconv_t)-1: no conversion
    char **conv_tab;        // converted texts per message; (char **)-1 after a failure
    const struct expression *plural;
    unsigned long nplurals;
};

// The file name parts of _nl_explode_name and _nl_make_l10nflist.
enum {
    XPG_NORM_CODESET = 1,
    XPG_CODESET = 2,
    XPG_TERRITORY = 4,
    XPG_MODIFIER = 8,
};

__BEGIN_DECLS

extern __LIBC_EXPORT const char _nl_default_dirname[];
extern __LIBC_EXPORT const char _nl_default_default_domain[];
extern __LIBC_EXPORT const char *_nl_current_default_domain;
extern __LIBC_EXPORT struct binding *_nl_domain_bindings;
extern __LIBC_EXPORT int _nl_msg_cat_cntr;
extern __LIBC_EXPORT struct loaded_l10nfile *_nl_loaded_domains;

__LIBC_EXPORT struct loaded_l10nfile *__libc_nl_find_domain(const char *dirname, char *locale,
                                                            const char *domainname, struct binding *domainbinding);
__LIBC_EXPORT char *__libc_nl_find_msg(struct loaded_l10nfile *domain_file, struct binding *domainbinding,
                                       const char *msgid, size_t *lengthp);
__LIBC_EXPORT void __libc_nl_load_domain(struct loaded_l10nfile *domain_file, struct binding *domainbinding);
__LIBC_EXPORT const char *__libc_nl_init_domain_conv(struct loaded_l10nfile *domain_file,
                                                     struct loaded_domain *domain, struct binding *domainbinding);
__LIBC_EXPORT void __libc_nl_free_domain_conv(struct loaded_domain *domain);
__LIBC_EXPORT unsigned long __libc_hash_string(const char *str_param);

__LIBC_EXPORT struct loaded_l10nfile *_nl_make_l10nflist(struct loaded_l10nfile **l10nfile_list, const char *dirlist,
                                                         size_t dirlist_len, int mask, const char *language,
                                                         const char *territory, const char *codeset,
                                                         const char *normalized_codeset, const char *modifier,
                                                         const char *filename, int do_allocate);
__LIBC_EXPORT const char *_nl_normalize_codeset(const char *codeset, size_t name_len);
__LIBC_EXPORT const char *_nl_expand_alias(const char *name);
__LIBC_EXPORT int _nl_explode_name(char *name, const char **language, const char **modifier,
                                   const char **territory, const char **codeset, const char **normalized_codeset);
__LIBC_EXPORT const char *_nl_locale_name(int category, const char *categoryname);

__END_DECLS

namespace corvx0::intl {

// Bindings, the default domain, the cache of translations, the loaded
// files and their conversions.
extern _fmutex gmtxGettext;

// gmtxGettext held for a scope.
struct Lock {
    Lock() { _fmutex_request(&gmtxGettext, _FMR_IGNINT); }
    ~Lock() { _fmutex_release(&gmtxGettext); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
};

// The index of msgid's entry in the domain's tables, or -1.
long findIndex(const struct loaded_domain *pDomain, const char *pszMsgid);

// The translation of entry i in the domain's output code set, and its
// length with the NUL (the stored text when there is no conversion or it
// fails).
const char *convertedText(struct loaded_domain *pDomain, uint32_t i, size_t *pcb);

}  // namespace corvx0::intl

#endif
