// The candidate files of a locale name: its parts, the normalised code
// set, and the list of file names from the most to the least specific,
// each entry kept once in _nl_loaded_domains.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "catalog_files.h"

// Splits a locale name into parts and turns them into a sorted list of candidate catalog paths.
// _nl_explode_name cuts the name up in place, gets a second spelling of the code set from
// _nl_normalize_codeset and returns a mask of the parts found. _nl_make_l10nflist finds or adds
// the entry for the parts in such a mask, then calls itself for the less specific names, which
// become the entry's successors. No catalog is opened here; new entries start undecided.
struct loaded_l10nfile *_nl_loaded_domains;

// Keeps only letters and digits and lowers the letters: "UTF-8" becomes "utf8". A name without
// letters gets "iso" in front: "8859-1" becomes "iso88591". The result is a malloc block, or null
// when memory runs out.
const char *_nl_normalize_codeset(const char *codeset, size_t name_len)
{
    size_t cch = 0;
    bool fOnlyDigits = true;
    for (size_t i = 0; i < name_len; ++i)
        if (isalnum((unsigned char)codeset[i])) {
            ++cch;
            if (isalpha((unsigned char)codeset[i]))
                fOnlyDigits = false;
        }
    char *psz = static_cast<char *>(malloc((fOnlyDigits ? 3 : 0) + cch + 1));
    if (!psz)
        return nullptr;
    char *p = psz;
    if (fOnlyDigits) {
        memcpy(p, "iso", 3);
        p += 3;
    }
    for (size_t i = 0; i < name_len; ++i) {
        const unsigned char ch = (unsigned char)codeset[i];
        if (isalpha(ch))
            *p++ = (char)tolower(ch);
        else if (isdigit(ch))
            *p++ = (char)ch;
    }
    *p = '\0';
    return psz;
}

// Writes NULs over the separators, so name must be writable and outlive the parts, which point
// into it; only the normalised code set is a block of its own. "de_DE.UTF-8@euro" gives de, DE,
// UTF-8, utf8 and euro, with all four mask bits set.
int _nl_explode_name(char *name, const char **language, const char **modifier, const char **territory,
                     const char **codeset, const char **normalized_codeset)
{
    int mask = 0;
    *modifier = *territory = *codeset = *normalized_codeset = nullptr;
    *language = name;
    char *cp = name;
    while (*cp && *cp != '_' && *cp != '@' && *cp != '.')
        ++cp;
    if (*cp == '_') {
        *cp++ = '\0';
        *territory = cp;
        while (*cp && *cp != '.' && *cp != '@')
            ++cp;
        mask |= XPG_TERRITORY;
    }
    if (*cp == '.') {
        *cp++ = '\0';
        *codeset = cp;
        while (*cp && *cp != '@')
            ++cp;
        mask |= XPG_CODESET;
        if (cp != *codeset) {
            *normalized_codeset = _nl_normalize_codeset(*codeset, size_t(cp - *codeset));
            // The code set has no NUL after it yet when '@' follows, hence the compare by length.
            // A name already in normal form, such as "utf8", gets no second spelling.
            if (*normalized_codeset && strncmp(*codeset, *normalized_codeset, size_t(cp - *codeset)) == 0 &&
                (*normalized_codeset)[cp - *codeset] == '\0') {
                free(const_cast<char *>(*normalized_codeset));
                *normalized_codeset = nullptr;
            } else if (*normalized_codeset)
                mask |= XPG_NORM_CODESET;
        }
    }
    if (*cp == '@') {
        *cp++ = '\0';
        *modifier = cp;
        if (*cp)
            mask |= XPG_MODIFIER;
    }
    // An empty part, as in "de_", loses its bit although its pointer stays set.
    if (*territory && !**territory)
        mask &= ~XPG_TERRITORY;
    if (*codeset && !**codeset)
        mask &= ~XPG_CODESET;
    return mask;
}

namespace {

// Appends s and returns the end.
char *append(char *p, const char *s)
{
    const size_t cch = strlen(s);
    memcpy(p, s, cch);
    return p + cch;
}

// The number of bits of a mask.
int bitCount(int mask)
{
    int c = 0;
    for (; mask; mask &= mask - 1)
        ++c;
    return c;
}

}  // namespace

// dirlist is a list of directories separated by NULs of dirlist_len bytes;
// the callers of this library pass one directory.
struct loaded_l10nfile *_nl_make_l10nflist(struct loaded_l10nfile **l10nfile_list, const char *dirlist,
                                           size_t dirlist_len, int mask, const char *language, const char *territory,
                                           const char *codeset, const char *normalized_codeset, const char *modifier,
                                           const char *filename, int do_allocate)
{
    const size_t cchDir = __strnlen(dirlist, dirlist_len);
    // When the mask has both forms of the code set, only the normalised one goes into the name.
    const bool fNorm = (mask & XPG_NORM_CODESET) && normalized_codeset;
    const bool fCodeset = !fNorm && (mask & XPG_CODESET) && codeset;
    const bool fTerritory = (mask & XPG_TERRITORY) && territory;
    const bool fModifier = (mask & XPG_MODIFIER) && modifier;
    const size_t cch = cchDir + 1 + strlen(language) + (fTerritory ? 1 + strlen(territory) : 0) +
                       (fCodeset ? 1 + strlen(codeset) : 0) + (fNorm ? 1 + strlen(normalized_codeset) : 0) +
                       (fModifier ? 1 + strlen(modifier) : 0) + 1 + strlen(filename);
    char *pszName = static_cast<char *>(malloc(cch + 1));
    if (!pszName)
        return nullptr;
    char *p = pszName;
    memcpy(p, dirlist, cchDir);
    p += cchDir;
    *p++ = '/';
    p = append(p, language);
    if (fTerritory)
        *p++ = '_', p = append(p, territory);
    if (fCodeset)
        *p++ = '.', p = append(p, codeset);
    if (fNorm)
        *p++ = '.', p = append(p, normalized_codeset);
    if (fModifier)
        *p++ = '@', p = append(p, modifier);
    *p++ = '/';
    p = append(p, filename);
    *p = '\0';

    // The list is sorted by file name, descending.
    struct loaded_l10nfile **pp = l10nfile_list;
    int iCmp = 1;
    while (*pp && (iCmp = strcmp((*pp)->filename, pszName)) > 0)
        pp = &(*pp)->next;
    if (*pp && iCmp == 0) {
        free(pszName);
        return *pp;
    }
    if (!do_allocate) {
        free(pszName);
        return nullptr;
    }
    // A mask of n bits has 2^n - 1 proper subsets, 7 for three bits; the loop below may skip some
    // of them.
    const int cSuccessors = (1 << bitCount(mask)) - 1;
    auto *pEntry = static_cast<struct loaded_l10nfile *>(
        malloc(sizeof(struct loaded_l10nfile) + size_t(cSuccessors) * sizeof(struct loaded_l10nfile *)));
    if (!pEntry) {
        free(pszName);
        return nullptr;
    }
    pEntry->filename = pszName;
    pEntry->decided = 0;
    pEntry->data = nullptr;
    // The entry is linked before the recursion, so that a nested call arriving at the same name
    // finds it instead of adding it twice.
    pEntry->next = *pp;
    *pp = pEntry;

    // The less specific names: every subset of the parts, never both forms
    // of the code set.
    int cEntries = 0;
    // Each nested call has a smaller mask, so the recursion ends at 0. For the binary mask 101,
    // the subsets 100, 001 and 000 pass, while 011 and 010 have a bit outside it.
    for (int sub = mask - 1; sub >= 0; --sub) {
        if ((sub & ~mask) || ((sub & XPG_CODESET) && (sub & XPG_NORM_CODESET)))
            continue;
        struct loaded_l10nfile *pSub = _nl_make_l10nflist(l10nfile_list, dirlist, dirlist_len, sub, language, territory,
                                                          codeset, normalized_codeset, modifier, filename, 1);
        // With both code set bits in mask, the subset lacking only the plain one builds this
        // entry's own name and returns pEntry, which must not become its own successor. A null
        // from a failed allocation is left out.
        if (pSub && pSub != pEntry)
            pEntry->successor[cEntries++] = pSub;
    }
    pEntry->successor[cEntries] = nullptr;
    return pEntry;
}
