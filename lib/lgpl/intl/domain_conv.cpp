// The output conversion of a loaded catalog: from the code set its header
// names to the binding's code set, OUTPUT_CHARSET or the locale's. Converted
// texts live in one pool shared by all catalogs, each behind its 32-bit
// length, and are remembered per message.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <PellanLIBC/locale.h>

#include "catalog_files.h"

namespace {

constexpr size_t kPoolBlock = 4080;

char *gpchPoolFree;   // the free part of the pool's current block, 4-byte aligned
size_t gcbPoolFree;

// A new pool block of at least cb bytes.
bool newPoolBlock(size_t cb)
{
    if (cb < kPoolBlock)
        cb = kPoolBlock;
    char *pch = static_cast<char *>(malloc(cb));
    if (!pch)
        return false;
    gpchPoolFree = pch;
    gcbPoolFree = cb;
    return true;
}

}  // namespace

const char *__libc_nl_init_domain_conv(struct loaded_l10nfile *domain_file, struct loaded_domain *domain,
                                       struct binding *domainbinding)
{
    (void)domain_file;
    domain->codeset_cntr = domainbinding ? domainbinding->codeset_cntr : 0;
    domain->conv = (iconv_t)-1;
    domain->conv_tab = nullptr;
    const long iHeader = corvx0::intl::findIndex(domain, "");
    const char *pszHeader = iHeader >= 0 ? domain->trans_tab[iHeader].pointer : nullptr;
    const char *pszCharset = pszHeader ? strstr(pszHeader, "charset=") : nullptr;
    if (!pszCharset)
        return pszHeader;
    pszCharset += 8;
    const size_t cch = strcspn(pszCharset, " \t\n");
    char szCharset[64];
    if (cch == 0 || cch >= sizeof szCharset)
        return pszHeader;
    memcpy(szCharset, pszCharset, cch);
    szCharset[cch] = '\0';
    const char *pszOutput = domainbinding ? domainbinding->codeset : nullptr;
    if (!pszOutput) {
        pszOutput = getenv("OUTPUT_CHARSET");
        if (!pszOutput || !*pszOutput)
            pszOutput = __libc_locale_charset();
    }
    domain->conv = iconv_open(pszOutput, szCharset);
    return pszHeader;
}

void __libc_nl_free_domain_conv(struct loaded_domain *domain)
{
    if (domain->conv_tab != (char **)-1)
        free(domain->conv_tab);
    domain->conv_tab = nullptr;
    if (domain->conv != (iconv_t)-1)
        iconv_close(domain->conv);
    domain->conv = (iconv_t)-1;
}

namespace corvx0::intl {

const char *convertedText(struct loaded_domain *pDomain, uint32_t i, size_t *pcb)
{
    const string_desc &trans = pDomain->trans_tab[i];
    *pcb = trans.length + 1;
    if (pDomain->conv == (iconv_t)-1)
        return trans.pointer;
    const uint32_t cAll = pDomain->nstrings + pDomain->n_sysdep_strings;
    if (!pDomain->conv_tab) {
        pDomain->conv_tab = static_cast<char **>(calloc(cAll, sizeof(char *)));
        if (!pDomain->conv_tab)
            pDomain->conv_tab = (char **)-1;
    }
    if (pDomain->conv_tab == (char **)-1)
        return trans.pointer;
    if (char *pchDone = pDomain->conv_tab[i]) {
        uint32_t cb;
        memcpy(&cb, pchDone - 4, 4);
        *pcb = cb;
        return pchDone;
    }
    // Into the pool's free space; a text that does not fit gets a new block
    // twice the size tried, until it fits or the conversion fails otherwise.
    if (gcbPoolFree <= 4 && !newPoolBlock(kPoolBlock))
        return trans.pointer;
    for (;;) {
        char *pchIn = const_cast<char *>(trans.pointer);
        size_t cbIn = trans.length + 1;
        char *pchOut = gpchPoolFree + 4;
        size_t cbOut = gcbPoolFree - 4;
        iconv(pDomain->conv, nullptr, nullptr, nullptr, nullptr);
        if (iconv(pDomain->conv, &pchIn, &cbIn, &pchOut, &cbOut) != (size_t)-1 && cbIn == 0) {
            const uint32_t cb = uint32_t(pchOut - (gpchPoolFree + 4));
            memcpy(gpchPoolFree, &cb, 4);
            char *pchText = gpchPoolFree + 4;
            const size_t cbUsed = (4 + size_t(cb) + 3) & ~size_t(3);
            gpchPoolFree += cbUsed < gcbPoolFree ? cbUsed : gcbPoolFree;
            gcbPoolFree -= cbUsed < gcbPoolFree ? cbUsed : gcbPoolFree;
            pDomain->conv_tab[i] = pchText;
            *pcb = cb;
            return pchText;
        }
        if (errno != E2BIG || !newPoolBlock(2 * (gcbPoolFree > kPoolBlock ? gcbPoolFree : kPoolBlock)))
            return trans.pointer;
    }
}

}  // namespace corvx0::intl
