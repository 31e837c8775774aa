// catopen, catgets and catclose over catalogs of the "*nazgul*" format in
// this machine's byte order: a 32-bit header, a chain of 40-byte set
// records, and per set a block of texts and 16-byte message records. The
// set records are read at opening; a set's texts and messages on its first
// use. Every count, offset and length is checked against the file before
// anything is allocated or read for it.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <nl_types.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>


namespace {

constexpr char kMagic[8] = {'*', 'n', 'a', 'z', 'g', 'u', 'l', '*'};
constexpr long kMajorVersion = 1;
constexpr size_t kHeaderBytes = 32;
constexpr long long kSetBytes = 40, kMsgBytes = 16;
constexpr size_t kMaxPath = 259;
constexpr size_t kMaxLanguage = 31;
constexpr char kDefaultNlsPath[] =
    "/usr/share/nls/%L/%N.cat;/usr/share/nls/%N/%L;/usr/local/share/nls/%L/%N.cat;/usr/local/share/nls/%N/%L";
constexpr char kSystem[] = "Message Catalog System";

// A message as held in memory: once its set is loaded, msg points at its
// text, or is null when the record's offset is outside the set's block or
// its text has no NUL there.
struct MCMsg {
    long msgId;
    char *msg;
};

// A set record; invalid is set while its texts are not loaded yet.
struct MCSet {
    long setId;
    long long nextSet;
    long long firstMsgOffset;
    long long dataOffset;
    long dataLen;
    long numMsgs;
    long invalid;
    MCMsg *msgs;    // the loaded messages, numMsgs of them
    char *data;     // the loaded texts
};

struct MCCatT {
    long loadType;  // always 0: sets load on first use
    FILE *fp;
    long numSets;
    MCSet *sets;
    long long firstSet;
    long long fileSize;
};

long readLong(const unsigned char *pb)
{
    long l;
    memcpy(&l, pb, 4);
    return l;
}

long long readLongLong(const unsigned char *pb)
{
    long long ll;
    memcpy(&ll, pb, 8);
    return ll;
}

// cb bytes at off of the file into pv.
bool readAt(FILE *fp, long long off, void *pv, size_t cb)
{
    return off >= 0 && fseeko(fp, off, SEEK_SET) == 0 && fread(pv, 1, cb, fp) == cb;
}

void freeCatalog(MCCatT *pCat)
{
    for (long i = 0; pCat->sets && i < pCat->numSets; ++i) {
        free(pCat->sets[i].msgs);
        free(pCat->sets[i].data);
    }
    free(pCat->sets);
    if (pCat->fp)
        fclose(pCat->fp);
    free(pCat);
}

int compareOffsets(const void *pv1, const void *pv2)
{
    const long long ll1 = *static_cast<const long long *>(pv1), ll2 = *static_cast<const long long *>(pv2);
    return ll1 < ll2 ? -1 : ll1 > ll2;
}

enum class Failure { kNone, kCorrupt, kMemory, kReported };

// The set records of the chain; deleted ones are skipped. A chain that
// comes back to a record it read, or is longer than the file can hold, is
// corrupt.
Failure readSets(MCCatT *pCat)
{
    pCat->sets = static_cast<MCSet *>(calloc(size_t(pCat->numSets), sizeof(MCSet)));
    const long long cMaxRecords = pCat->fileSize / kSetBytes;
    auto *pllVisited = static_cast<long long *>(malloc(size_t(cMaxRecords ? cMaxRecords : 1) * sizeof(long long)));
    if (!pCat->sets || !pllVisited) {
        free(pllVisited);
        return Failure::kMemory;
    }
    long long off = pCat->firstSet, cRead = 0;
    long cSets = 0;
    Failure failure = Failure::kNone;
    while (cSets < pCat->numSets) {
        unsigned char ab[kSetBytes];
        if (cRead == cMaxRecords || !readAt(pCat->fp, off, ab, sizeof ab)) {
            failure = Failure::kCorrupt;
            break;
        }
        pllVisited[cRead++] = off;
        const long long llNext = readLongLong(ab + 4);
        if (readLong(ab + 36) == 0) {
            MCSet &s = pCat->sets[cSets++];
            s.setId = readLong(ab);
            s.nextSet = llNext;
            s.firstMsgOffset = readLongLong(ab + 12);
            s.dataOffset = readLongLong(ab + 20);
            s.dataLen = readLong(ab + 28);
            s.numMsgs = readLong(ab + 32);
            s.invalid = 1;
        }
        off = llNext;
    }
    if (failure == Failure::kNone) {
        qsort(pllVisited, size_t(cRead), sizeof(long long), compareOffsets);
        for (long long i = 1; i < cRead; ++i)
            if (pllVisited[i] == pllVisited[i - 1])
                failure = Failure::kCorrupt;
    }
    free(pllVisited);
    return failure;
}

nl_catd loadCatalog(const char *pszPath)
{
    auto *pCat = static_cast<MCCatT *>(calloc(1, sizeof(MCCatT)));
    if (!pCat)
        return (nl_catd)-1;
    pCat->fp = fopen(pszPath, "rb");
    if (!pCat->fp) {
        const int iErrno = errno;
        free(pCat);
        errno = iErrno;
        return (nl_catd)-1;
    }
    fcntl(fileno(pCat->fp), F_SETFD, FD_CLOEXEC);
    Failure failure = Failure::kCorrupt;
    unsigned char ab[kHeaderBytes];
    struct stat st;
    if (fstat(fileno(pCat->fp), &st) == 0 && readAt(pCat->fp, 0, ab, sizeof ab) && !memcmp(ab, kMagic, 8)) {
        pCat->fileSize = st.st_size;
        const long lMajor = readLong(ab + 8);
        pCat->numSets = readLong(ab + 20);
        pCat->firstSet = readLongLong(ab + 24);
        if (lMajor != kMajorVersion) {
            fprintf(stderr, "%s: %s is version %ld, we need %ld.\n", kSystem, pszPath, lMajor, kMajorVersion);
            failure = Failure::kReported;
        } else if (pCat->numSets < 1) {
            fprintf(stderr, "%s: %s has %ld sets!\n", kSystem, pszPath, pCat->numSets);
            failure = Failure::kReported;
        } else if ((long long)pCat->numSets * kSetBytes > pCat->fileSize)
            failure = Failure::kCorrupt;
        else
            failure = readSets(pCat);
    }
    if (failure == Failure::kNone)
        return pCat;
    int iErrno = EFTYPE;
    if (failure == Failure::kCorrupt)
        fprintf(stderr, "%s: corrupt file.", kSystem);
    else if (failure == Failure::kMemory) {
        iErrno = errno;
        fprintf(stderr, "%s: no more memory.", kSystem);
    }
    if (!pCat->sets)
        pCat->numSets = 0;
    freeCatalog(pCat);
    errno = iErrno;
    return (nl_catd)-1;
}

// The language's parts: the part before '_', the territory after it, and
// the code set after the first '.' of the last of them; '@' ends it all.
struct LanguageParts {
    char szCopy[kMaxLanguage + 1];
    const char *pszLanguage = "", *pszTerritory = "", *pszCodeset = "";

    explicit LanguageParts(const char *pszLang)
    {
        strcpy(szCopy, pszLang);
        if (char *p = strchr(szCopy, '@'))
            *p = '\0';
        pszLanguage = szCopy;
        char *pLast = szCopy;
        if (char *p = strchr(szCopy, '_')) {
            *p = '\0';
            pszTerritory = pLast = p + 1;
        }
        if (char *p = strchr(pLast, '.')) {
            *p = '\0';
            pszCodeset = p + 1;
        }
    }
};

// One element of the search list with its conversions replaced, into
// szOut; false when it is too long.
bool expandElement(const char *pch, size_t cch, const char *pszName, const char *pszLang, const LanguageParts &parts,
                   char (&szOut)[kMaxPath + 1])
{
    size_t cchOut = 0;
    auto add = [&](const char *psz, size_t cchAdd) {
        if (cchOut + cchAdd > kMaxPath)
            return false;
        memcpy(szOut + cchOut, psz, cchAdd);
        cchOut += cchAdd;
        return true;
    };
    if (cch == 0 && !add(pszName, strlen(pszName)))
        return false;
    for (size_t i = 0; i < cch; ++i) {
        const char *pszAdd = nullptr;
        if (pch[i] == '%' && i + 1 < cch) {
            switch (pch[i + 1]) {
            case 'N': pszAdd = pszName; break;
            case 'L': pszAdd = pszLang; break;
            case 'l': pszAdd = parts.pszLanguage; break;
            case 't': pszAdd = parts.pszTerritory; break;
            case 'c': pszAdd = parts.pszCodeset; break;
            case '%': pszAdd = "%"; break;
            }
        }
        if (pszAdd) {
            if (!add(pszAdd, strlen(pszAdd)))
                return false;
            ++i;
        } else if (!add(pch + i, 1))
            return false;
    }
    szOut[cchOut] = '\0';
    return true;
}

// The real and effective ids differ: the environment does not choose files.
bool secure()
{
    return getuid() != geteuid() ||
           getgid() != getegid();
}

// The set or message of the id in a sorted array: the search starts at
// id - 1 when that is inside, else in the middle, and halves the range.
template <class T>
T *findById(T *pa, long c, long lId, long T::*pId)
{
    long lo = 0, hi = c - 1;
    long cur = lId >= 1 && lId <= c ? lId - 1 : c / 2;
    while (lo <= hi) {
        const long l = pa[cur].*pId;
        if (l == lId)
            return &pa[cur];
        if (l < lId)
            lo = cur + 1;
        else
            hi = cur - 1;
        cur = lo + (hi - lo) / 2;
    }
    return nullptr;
}

// The texts and messages of a set; false (errno kept) when they cannot be
// read.
bool loadSet(MCCatT *pCat, MCSet *pSet)
{
    if (pSet->dataLen < 0 || pSet->numMsgs < 0 || pSet->dataOffset < 0 || pSet->firstMsgOffset < 0 ||
        pSet->dataOffset + pSet->dataLen > pCat->fileSize ||
        pSet->firstMsgOffset + (long long)pSet->numMsgs * kMsgBytes > pCat->fileSize)
        return false;
    const int iErrno = errno;
    char *pchData = static_cast<char *>(malloc(size_t(pSet->dataLen) + 1));
    auto *paMsgs = static_cast<MCMsg *>(malloc(size_t(pSet->numMsgs ? pSet->numMsgs : 1) * sizeof(MCMsg)));
    bool fOk = pchData && paMsgs && readAt(pCat->fp, pSet->dataOffset, pchData, size_t(pSet->dataLen)) &&
               fseeko(pCat->fp, pSet->firstMsgOffset, SEEK_SET) == 0;
    long cMsgs = 0;
    for (long i = 0; fOk && i < pSet->numMsgs; ++i) {
        unsigned char ab[kMsgBytes];
        fOk = fread(ab, 1, sizeof ab, pCat->fp) == sizeof ab;
        if (!fOk || readLong(ab + 12) != 0)
            continue;
        MCMsg &m = paMsgs[cMsgs++];
        m.msgId = readLong(ab);
        const long long llOff = readLongLong(ab + 4);
        m.msg = llOff >= 0 && llOff < pSet->dataLen && memchr(pchData + llOff, '\0', size_t(pSet->dataLen - llOff))
                    ? pchData + llOff
                    : nullptr;
    }
    if (!fOk) {
        free(pchData);
        free(paMsgs);
        errno = iErrno;
        return false;
    }
    pSet->data = pchData;
    pSet->msgs = paMsgs;
    pSet->numMsgs = cMsgs;
    pSet->invalid = 0;
    return true;
}

}  // namespace

nl_catd catopen(const char *name, int type)
{
    if (!name || !*name) {
        errno = EINVAL;
        return (nl_catd)-1;
    }
    if (strchr(name, '/'))
        return loadCatalog(name);
    const char *pszLang = type == NL_CAT_LOCALE ? setlocale(LC_MESSAGES, nullptr) : getenv("LANG");
    if (!pszLang || !*pszLang || strlen(pszLang) > kMaxLanguage || !strcmp(pszLang, ".") || !strcmp(pszLang, "..") ||
        strchr(pszLang, '/'))
        pszLang = "C";
    const LanguageParts parts(pszLang);
    const char *pszList = secure() ? nullptr : getenv("NLSPATH");
    if (!pszList)
        pszList = kDefaultNlsPath;
    for (const char *p = pszList;;) {
        const size_t cch = strcspn(p, ";");
        char szPath[kMaxPath + 1];
        if (!expandElement(p, cch, name, pszLang, parts, szPath)) {
            errno = ENAMETOOLONG;
            return (nl_catd)-1;
        }
        struct stat st;
        if (stat(szPath, &st) == 0)
            return loadCatalog(szPath);
        if (!p[cch])
            break;
        p += cch + 1;
    }
    errno = ENOENT;
    return (nl_catd)-1;
}

char *catgets(nl_catd catd, int set_id, int msg_id, const char *dflt)
{
    if (catd == (nl_catd)0 || catd == (nl_catd)-1 || set_id <= 0)
        return const_cast<char *>(dflt);
    auto *pCat = static_cast<MCCatT *>(catd);
    MCSet *pSet = findById(pCat->sets, pCat->numSets, set_id, &MCSet::setId);
    if (!pSet || (pSet->invalid && !loadSet(pCat, pSet)) || msg_id <= 0)
        return const_cast<char *>(dflt);
    const MCMsg *pMsg = findById(pSet->msgs, pSet->numMsgs, msg_id, &MCMsg::msgId);
    return pMsg && pMsg->msg ? pMsg->msg : const_cast<char *>(dflt);
}

int catclose(nl_catd catd)
{
    if (catd == (nl_catd)0 || catd == (nl_catd)-1) {
        errno = EBADF;
        return -1;
    }
    freeCatalog(static_cast<MCCatT *>(catd));
    return 0;
}
