// Loading a .mo catalog: the file read whole, every table, string and hash
// slot checked against its size (a file that fails any check has no data),
// the string tables put into this machine's order, the system-dependent
// strings of revision 1 expanded, and the output conversion and plural
// rule set up.
//
// Revision 1 adds, at offset 28, the count and offset of a segment table
// (a string table of segment names such as "PRId64") and, at 36, 40 and
// 44, the count of system-dependent strings and the offsets of two tables
// of 32-bit offsets (msgids, translations). Each offset leads to a record:
// the offset of the string's static text, then pairs (length, segment
// index): length bytes of the static text followed by the expansion of the
// segment; the pair whose index is 0xFFFFFFFF ends the record, its length
// being the static text's last piece.
#include <stdlib.h>
#include <string.h>

#include "catalog_files.h"
#include "locale/read_whole_file.h"

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kMagicSwapped = 0xDE120495;
constexpr uint32_t kSegmentsEnd = 0xFFFFFFFF;
constexpr size_t kHeaderBytes = 48;

// The file and how its numbers read.
struct MoFile {
    const unsigned char *pb;
    size_t cb;
    bool fSwap;

    uint32_t word(size_t off) const
    {
        uint32_t u;
        memcpy(&u, pb + off, 4);
        return fSwap ? __builtin_bswap32(u) : u;
    }
    // count entries of cbEntry bytes at off lie inside the file.
    bool holds(uint32_t off, uint32_t count, uint32_t cbEntry) const
    {
        return (unsigned long long)off + (unsigned long long)count * cbEntry <= cb;
    }
    // The string of cch characters at off lies inside the file and ends in a NUL.
    bool holdsString(uint32_t off, uint32_t cch) const
    {
        return (unsigned long long)off + cch + 1 <= cb && pb[off + cch] == '\0';
    }
};

// A string table of count {length, offset} entries at off into pOut.
bool readTable(const MoFile &f, uint32_t off, uint32_t count, string_desc *pOut)
{
    if (!f.holds(off, count, 8))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t cch = f.word(off + 8 * i), offString = f.word(off + 8 * i + 4);
        if (!f.holdsString(offString, cch))
            return false;
        pOut[i].length = cch;
        pOut[i].pointer = reinterpret_cast<const char *>(f.pb + offString);
    }
    return true;
}

// The conversion of a format macro name of <inttypes.h> ("PRIdLEAST16",
// "PRIx64", "PRIuPTR"; "I" is the empty string) into pszOut, or false.
bool expandSegment(const char *pszName, char *pszOut)
{
    if (strcmp(pszName, "I") == 0) {
        *pszOut = '\0';
        return true;
    }
    if (strncmp(pszName, "PRI", 3) != 0 || !pszName[3] || !strchr("diouxX", pszName[3]))
        return false;
    const char chConv = pszName[3];
    const char *pszWidth = pszName + 4;
    if (strncmp(pszWidth, "LEAST", 5) == 0)
        pszWidth += 5;
    else if (strncmp(pszWidth, "FAST", 4) == 0)
        pszWidth += 4;
    const char *pszModifier;
    if (!strcmp(pszWidth, "8") || !strcmp(pszWidth, "16") || !strcmp(pszWidth, "32"))
        pszModifier = "";
    else if (!strcmp(pszWidth, "64"))
        pszModifier = "ll";
    else if (pszWidth == pszName + 4 && !strcmp(pszWidth, "MAX"))
        pszModifier = "ll";
    else if (pszWidth == pszName + 4 && !strcmp(pszWidth, "PTR"))
        pszModifier = "l";
    else
        return false;
    strcpy(pszOut, pszModifier);
    const size_t cch = strlen(pszOut);
    pszOut[cch] = chConv;
    pszOut[cch + 1] = '\0';
    return true;
}

// The segment names and their expansions (empty when a name is not known,
// with fKnown false).
struct Segment {
    char szText[4];
    bool fKnown;
};

// The length of one system-dependent string, or -1 when its record is bad;
// with pchOut the string is written there. *pfKnown tells whether every
// segment it names is known.
long sysdepString(const MoFile &f, uint32_t offRecord, const Segment *paSegs, uint32_t cSegs, char *pchOut,
                  bool *pfKnown)
{
    if (!f.holds(offRecord, 1, 4))
        return -1;
    uint32_t offStatic = f.word(offRecord);
    long cch = 0;
    *pfKnown = true;
    for (uint32_t offPair = offRecord + 4;; offPair += 8) {
        if (!f.holds(offPair, 1, 8))
            return -1;
        const uint32_t cchPiece = f.word(offPair), iSeg = f.word(offPair + 4);
        if (!f.holds(offStatic, cchPiece, 1) || cch + (long)cchPiece > 0x3FFFFFFF)
            return -1;
        if (pchOut)
            memcpy(pchOut + cch, f.pb + offStatic, cchPiece);
        cch += cchPiece;
        offStatic += cchPiece;
        if (iSeg == kSegmentsEnd)
            break;
        if (iSeg >= cSegs)
            return -1;
        if (!paSegs[iSeg].fKnown)
            *pfKnown = false;
        const size_t cchSeg = strlen(paSegs[iSeg].szText);
        if (pchOut)
            memcpy(pchOut + cch, paSegs[iSeg].szText, cchSeg);
        cch += long(cchSeg);
    }
    if (pchOut)
        pchOut[cch] = '\0';
    return cch;
}

// Puts string index iString into the native hash table as a lookup of its
// msgid would find it (skipped when every slot is taken).
void hashInsert(uint32_t *paHash, uint32_t cSlots, const char *pszMsgid, uint32_t iString)
{
    const unsigned long h = __libc_hash_string(pszMsgid);
    uint32_t idx = uint32_t(h % cSlots);
    const uint32_t incr = 1 + uint32_t(h % (cSlots - 2));
    for (uint32_t c = 0; c < cSlots; ++c) {
        if (paHash[idx] == 0) {
            paHash[idx] = iString + 1;
            return;
        }
        idx = idx >= cSlots - incr ? idx - (cSlots - incr) : idx + incr;
    }
}

// The system-dependent strings of revision 1, expanded after the static
// ones in paOrig and paTrans (which have room for them); their text goes
// into one block for the domain. False when a table or record is bad.
bool expandSysdep(const MoFile &f, loaded_domain *pDomain, string_desc *paOrig, string_desc *paTrans,
                  uint32_t cSysdep)
{
    const uint32_t cSegs = f.word(28), offSegs = f.word(32);
    const uint32_t offOrig = f.word(40), offTrans = f.word(44);
    if (!f.holds(offSegs, cSegs, 8) || !f.holds(offOrig, cSysdep, 4) || !f.holds(offTrans, cSysdep, 4))
        return false;
    auto *paSegs = static_cast<Segment *>(malloc((cSegs ? cSegs : 1) * sizeof(Segment)));
    if (!paSegs)
        return false;
    bool fOk = true;
    for (uint32_t i = 0; i < cSegs && fOk; ++i) {
        const uint32_t cch = f.word(offSegs + 8 * i), off = f.word(offSegs + 8 * i + 4);
        fOk = f.holdsString(off, cch);
        if (fOk)
            paSegs[i].fKnown = expandSegment(reinterpret_cast<const char *>(f.pb + off), paSegs[i].szText);
        if (fOk && !paSegs[i].fKnown)
            paSegs[i].szText[0] = '\0';
    }
    // First the sizes, then the texts.
    size_t cbText = 0;
    for (uint32_t i = 0; i < cSysdep && fOk; ++i) {
        bool fKnownOrig, fKnownTrans;
        const long cchOrig = sysdepString(f, f.word(offOrig + 4 * i), paSegs, cSegs, nullptr, &fKnownOrig);
        const long cchTrans = sysdepString(f, f.word(offTrans + 4 * i), paSegs, cSegs, nullptr, &fKnownTrans);
        fOk = cchOrig >= 0 && cchTrans >= 0 && cbText < 0x40000000;
        if (fOk && fKnownOrig && fKnownTrans)
            cbText += size_t(cchOrig) + size_t(cchTrans) + 2;
    }
    char *pchText = fOk ? static_cast<char *>(malloc(cbText ? cbText : 1)) : nullptr;
    fOk = fOk && pchText;
    char *pch = pchText;
    for (uint32_t i = 0; i < cSysdep && fOk; ++i) {
        string_desc &orig = paOrig[i], &trans = paTrans[i];
        bool fKnownOrig, fKnownTrans;
        sysdepString(f, f.word(offOrig + 4 * i), paSegs, cSegs, nullptr, &fKnownOrig);
        sysdepString(f, f.word(offTrans + 4 * i), paSegs, cSegs, nullptr, &fKnownTrans);
        if (!fKnownOrig || !fKnownTrans) {  // dropped: never matches
            orig = trans = string_desc{0, nullptr};
            continue;
        }
        orig.length = uint32_t(sysdepString(f, f.word(offOrig + 4 * i), paSegs, cSegs, pch, &fKnownOrig));
        orig.pointer = pch;
        pch += orig.length + 1;
        trans.length = uint32_t(sysdepString(f, f.word(offTrans + 4 * i), paSegs, cSegs, pch, &fKnownTrans));
        trans.pointer = pch;
        pch += trans.length + 1;
    }
    free(paSegs);
    if (!fOk) {
        free(pchText);
        return false;
    }
    pDomain->malloced = pchText;
    return true;
}

// The domain of a checked file, or null.
loaded_domain *buildDomain(const MoFile &f)
{
    const uint32_t uRevision = f.word(4);
    if (uRevision >> 16 > 1)
        return nullptr;
    const uint32_t cStrings = f.word(8), offOrig = f.word(12), offTrans = f.word(16);
    uint32_t cSlots = f.word(20);
    const uint32_t offHash = f.word(24);
    const uint32_t cSysdep = uRevision >> 16 == 1 ? f.word(36) : 0;
    if (!f.holds(offOrig, cStrings, 8) || !f.holds(offTrans, cStrings, 8) || cSysdep > f.cb / 8)
        return nullptr;
    const uint32_t cAll = cStrings + cSysdep;
    auto *pDomain = static_cast<loaded_domain *>(calloc(1, sizeof(loaded_domain)));
    auto *paStrings = static_cast<string_desc *>(malloc(2 * size_t(cAll ? cAll : 1) * sizeof(string_desc)));
    if (cSlots <= 2)
        cSlots = 0;
    uint32_t *paHash = cSlots && f.holds(offHash, cSlots, 4) ? static_cast<uint32_t *>(malloc(cSlots * 4ul)) : nullptr;
    bool fOk = pDomain && paStrings && (!cSlots || paHash);
    string_desc *paOrig = paStrings, *paTrans = paStrings + cAll;
    fOk = fOk && readTable(f, offOrig, cStrings, paOrig) && readTable(f, offTrans, cStrings, paTrans);
    for (uint32_t i = 0; fOk && i < cSlots; ++i) {
        paHash[i] = f.word(offHash + 4 * i);
        fOk = paHash[i] <= cAll;
    }
    fOk = fOk && (!cSysdep || expandSysdep(f, pDomain, paOrig + cStrings, paTrans + cStrings, cSysdep));
    if (!fOk) {
        free(paHash);
        free(paStrings);
        free(pDomain);
        return nullptr;
    }
    for (uint32_t i = 0; cSlots && i < cSysdep; ++i)
        if (paOrig[cStrings + i].pointer)
            hashInsert(paHash, cSlots, paOrig[cStrings + i].pointer, cStrings + i);
    pDomain->data = reinterpret_cast<const char *>(f.pb);
    pDomain->use_mmap = 0;
    pDomain->mmap_size = f.cb;
    pDomain->must_swap = f.fSwap;
    pDomain->nstrings = cStrings;
    pDomain->orig_tab = paOrig;
    pDomain->trans_tab = paTrans;
    pDomain->n_sysdep_strings = cSysdep;
    pDomain->orig_sysdep_tab = paOrig + cStrings;
    pDomain->trans_sysdep_tab = paTrans + cStrings;
    pDomain->hash_size = cSlots;
    pDomain->hash_tab = paHash;
    pDomain->must_swap_hash_tab = 0;  // the table is kept in this machine's order
    pDomain->conv = (iconv_t)-1;
    return pDomain;
}

}  // namespace

unsigned long __libc_hash_string(const char *str_param)
{
    unsigned long hval = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str_param); *p; ++p) {
        hval = (hval << 4) + *p;
        const unsigned long g = hval & (0xFul << 28);
        if (g) {
            hval ^= g >> 24;
            hval ^= g;
        }
    }
    return hval;
}

void __libc_nl_load_domain(struct loaded_l10nfile *domain_file, struct binding *domainbinding)
{
    domain_file->decided = -1;
    domain_file->data = nullptr;
    ++_nl_msg_cat_cntr;
    unsigned long cb = 0;
    char *pchFile = corvx0::locale::readWholeFile(domain_file->filename, 0xFFFFFFFEul, &cb);
    loaded_domain *pDomain = nullptr;
    if (pchFile && cb >= kHeaderBytes) {
        MoFile f = {reinterpret_cast<const unsigned char *>(pchFile), cb, false};
        uint32_t uMagic;
        memcpy(&uMagic, pchFile, 4);
        if (uMagic == kMagic || uMagic == kMagicSwapped) {
            f.fSwap = uMagic == kMagicSwapped;
            pDomain = buildDomain(f);
        }
    }
    if (!pDomain) {
        free(pchFile);
        domain_file->decided = 1;
        return;
    }
    domain_file->data = pDomain;
    const char *pszHeader = __libc_nl_init_domain_conv(domain_file, pDomain, domainbinding);
    __gettext_extract_plural(pszHeader, &pDomain->plural, &pDomain->nplurals);
    domain_file->decided = 1;
}
