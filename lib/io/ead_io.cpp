// EA descriptors and files: enumeration, reading all attributes in one
// query, writing back with or without the file's other attributes, and
// loading and converting lists. Lists from outside are walked only inside
// their own cbList.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/os2calls.h>

#include "io/ea_internal.h"

namespace {

using namespace corvx0::ea;

// Moves extended attributes between files, an ead's FEA2 buffer and lists supplied by callers.
// Access to a file's names goes through enumerate, which hands a callback one DENA2 record at a
// time, holding the name and value size but no value. Reading turns those records into a name list
// and then queries all values together; writing turns them into a list of deletions that goes out
// before the new values. Lists from callers are checked to the end before their records are
// copied, and each converted list is a heap block that passes to the caller.
constexpr size_t kEnumStep = 0x20000;
constexpr size_t kListStep = 512;
constexpr unsigned kListHeader = 4;
constexpr size_t kPathMax = 260;

// A list that grows in steps of 512 bytes; patch is the offset of its
// last record, whose first word is the next offset (0: no record yet).
struct GrowingList {
    char *pch = nullptr;
    size_t cbAlloc = 0;
    // Records start after the cbList word, at offset 4 or later, which is why patch can use 0 for
    // "no record yet".
    size_t cbUsed = kListHeader;
    size_t patch = 0;

    ~GrowingList() { free(pch); }
    // Room for cb more bytes at cbUsed, or ENOMEM.
    bool reserve(size_t cb)
    {
        if (cbUsed + cb <= cbAlloc)
            return true;
        size_t cbNew = cbAlloc;
        while (cbNew < cbUsed + cb)
            cbNew += kListStep;
        char *pchNew = static_cast<char *>(realloc(pch, cbNew));
        if (!pchNew) {
            errno = ENOMEM;
            return false;
        }
        // Zeroes only the added part, so the padding after a name is zero without the callbacks
        // having to write it.
        memset(pchNew + cbAlloc, 0, cbNew - cbAlloc);
        pch = pchNew;
        cbAlloc = cbNew;
        return true;
    }
    // Appends a record of cb bytes whose first word is its next offset.
    char *append(size_t cb)
    {
        if (!reserve(cb))
            return nullptr;
        // The previous record learns its next offset only now, as the distance to the new one. The
        // pointer returned holds only until the next append, since realloc may move the block.
        if (patch)
            *reinterpret_cast<ULONG *>(pch + patch) = ULONG(cbUsed - patch);
        patch = cbUsed;
        cbUsed += cb;
        return pch + patch;
    }
    // Closes the list: the last next offset 0 and cbList.
    void finish()
    {
        if (patch)
            *reinterpret_cast<ULONG *>(pch + patch) = 0;
        *reinterpret_cast<ULONG *>(pch) = ULONG(cbUsed);
    }
};

// Sums gathered by makeGea over one enumeration. fea_size starts at 4 for the cbList word and ends
// as the size of the buffer that the value query needs.
struct GeaData {
    GrowingList list;
    int total_name_len = 0;
    int total_value_size = 0;
    unsigned fea_size = kListHeader;
    int count = 0;
};

int makeGea(_ead, const DENA2 *pDena, void *pv)
{
    GeaData *pGea = static_cast<GeaData *>(pv);
    // Next offset (4), length byte and terminating NUL make 6 bytes besides the name, rounded up
    // to a multiple of four: a 5-byte name gives 14 & ~3 = 12.
    char *pch = pGea->list.append((6 + pDena->cbName + 3) & ~size_t(3));
    if (!pch)
        return -1;
    GEA2 *p = reinterpret_cast<GEA2 *>(pch);
    p->cbName = pDena->cbName;
    memcpy(p->szName, pDena->szName, size_t(pDena->cbName) + 1);
    pGea->total_name_len += pDena->cbName;
    pGea->total_value_size += pDena->cbValue;
    pGea->fea_size += fea2Size(pDena->cbName, pDena->cbValue);
    pGea->count++;
    return 0;
}

// Adds a deletion for an attribute of the file that the ead does not hold. Names the ead does hold
// are skipped, because the later write of its buffer replaces them.
int collectDeletion(_ead ead, const DENA2 *pDena, void *pv)
{
    for (int i = 0; i < ead->count; i++)
        if (strcmp(ead->index[i]->szName, pDena->szName) == 0)
            return 0;
    char *pch = static_cast<GrowingList *>(pv)->append(fea2Size(pDena->cbName, 0));
    if (!pch)
        return -1;
    FEA2 *p = reinterpret_cast<FEA2 *>(pch);
    p->fEA = 0;
    p->cbName = pDena->cbName;
    // An FEA2 record with an empty value tells the system to remove the attribute.
    p->cbValue = 0;
    memcpy(p->szName, pDena->szName, size_t(pDena->cbName) + 1);
    return 0;
}

// The records of an FEA2 list, each inside cbList: their count, or -1
// with EINVAL for a malformed list.
int countFea2(const FEA2LIST *pList)
{
    const unsigned cb = pList->cbList;
    if (cb < kListHeader) {
        errno = EINVAL;
        return -1;
    }
    int c = 0;
    for (unsigned off = kListHeader; off < cb;) {
        const FEA2 *p = reinterpret_cast<const FEA2 *>(reinterpret_cast<const char *>(pList) + off);
        // The first test must come first: it makes sure the fixed part lies inside the list before
        // cbName and cbValue are read. As off is below cb here, cb - off cannot wrap.
        if (cb - off < kFea2Header + 1 || cb - off < kFea2Header + 1u + p->cbName + p->cbValue) {
            errno = EINVAL;
            return -1;
        }
        c++;
        // A zero offset ends the list, even when cbList counts further bytes behind this record.
        if (!p->oNextEntryOffset)
            break;
        // The next record must start behind this one and before the list's end, so the walk moves
        // forward on every step and must finish.
        if (p->oNextEntryOffset < kFea2Header + 1u + p->cbName + p->cbValue || p->oNextEntryOffset >= cb - off) {
            errno = EINVAL;
            return -1;
        }
        off += p->oNextEntryOffset;
    }
    return c;
}

// Does no checking of its own; callers run countFea2 first and bound their loops by its count. On
// the last record the offset is 0 and p stays where it is.
const FEA2 *nextFea2(const FEA2 *p)
{
    return reinterpret_cast<const FEA2 *>(reinterpret_cast<const char *>(p) + p->oNextEntryOffset);
}

}  // namespace

int corvx0::ea::enumerate(_ead ead, const char *path, int handle, int (*pfn)(_ead, const struct _DENA2 *, void *),
                          void *arg)
{
    char szPath[kPathMax];
    HFILE hFile = HFILE(handle);
    const void *pvFile = &hFile;
    ULONG ulRefType = ENUMEA_REFTYPE_FHANDLE;
    if (path) {
        const size_t cch = strlen(path);
        // The terminating NUL has to fit too, so the longest path accepted has 259 bytes.
        if (cch >= sizeof(szPath)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(szPath, path, cch + 1);
        pvFile = szPath;
        ulRefType = ENUMEA_REFTYPE_PATH;
    }
    size_t cbBuf = kEnumStep;
    char *pchBuf = static_cast<char *>(_lrealloc(nullptr, cbBuf));
    if (!pchBuf) {
        errno = ENOMEM;
        return -1;
    }
    int rcResult = 0;
    for (ULONG ulEntry = 1;;) {
        // On input, -1 asks for as many entries as fit; on return c is the number delivered. It is
        // set again for each call because the call overwrites it.
        ULONG c = ULONG(-1);
        APIRET rc = SafeDosEnumAttribute(ulRefType, pvFile, ulEntry, pchBuf, ULONG(cbBuf), &c, ENUMEA_LEVEL_NO_VALUE);
        if (rc == ERROR_BUFFER_OVERFLOW) {
            char *pchNew = static_cast<char *>(_lrealloc(pchBuf, cbBuf + kEnumStep));
            if (!pchNew) {
                errno = ENOMEM;
                rcResult = -1;
                break;
            }
            pchBuf = pchNew;
            cbBuf += kEnumStep;
            // Asks for the same ulEntry again with 128 KB more, so no entry is skipped.
            continue;
        }
        if (rc != NO_ERROR) {
            _ea_set_errno(rc);
            rcResult = -1;
            break;
        }
        if (c == 0)
            break;
        size_t off = 0;
        for (ULONG i = 0; i < c && rcResult == 0; i++) {
            const DENA2 *p = reinterpret_cast<const DENA2 *>(pchBuf + off);
            // The fixed part is tested before cbName is used, then the name and its NUL. A zero
            // offset before the last entry is refused, as the loop would otherwise hand out the
            // same record again.
            if (off + kFea2Header + 1 > cbBuf || off + kFea2Header + 1 + p->cbName > cbBuf || p->szName[p->cbName]
                || (i + 1 < c && !p->oNextEntryOffset)) {
                errno = EINVAL;
                rcResult = -1;
                break;
            }
            // A negative result ends the enumeration with -1 and leaves errno as the callback set
            // it. The record lives in pchBuf, so a callback must copy whatever it wants to keep.
            if (pfn(ead, p, arg) < 0)
                rcResult = -1;
            off += p->oNextEntryOffset;
        }
        if (rcResult != 0)
            break;
        // Entry numbers count from 1: after a first batch of 40 the next call starts at 41. The
        // loop ends when a call delivers none.
        ulEntry += c;
    }
    free(pchBuf);
    return rcResult;
}

extern "C" {

int _ead_enum(_ead ead, const char *path, int handle, int (*function)(_ead, const struct _DENA2 *, void *), void *arg)
{
    return enumerate(ead, path, handle, function, arg);
}

int _ead_read(_ead ead, const char *path, int handle, int flags)
{
    _ead_clear(ead);
    GeaData gea;
    if (!gea.list.reserve(10))
        return -1;
    if (enumerate(ead, path, handle, makeGea, &gea) != 0)
        return -1;
    // A file without attributes is a success and needs no value query.
    if (gea.count == 0)
        return 0;
    gea.list.finish();
    if (_ead_size_buffer(ead, int(gea.fea_size)) != 0)
        return -1;
    // On input cbList tells the system how much room the result buffer has.
    ead->buffer->cbList = gea.fea_size;
    EAOP2 eaop = {reinterpret_cast<PGEA2LIST>(gea.list.pch), ead->buffer, 0};
    APIRET rc = path ? DosQueryPathInfo(path, FIL_QUERYEASFROMLIST, &eaop, sizeof(eaop))
                     : DosQueryFileInfo(HFILE(handle), FIL_QUERYEASFROMLIST, &eaop, sizeof(eaop));
    if (rc != NO_ERROR) {
        // Turns the buffer back into an empty list, only the cbList word, since the query did not
        // fill it.
        ead->buffer->cbList = kListHeader;
        _ea_set_errno(rc);
        return -1;
    }
    if (_ead_make_index(ead, gea.count) != 0)
        return -1;
    ead->count = gea.count;
    padLastRecord(ead);
    ead->total_name_len = gea.total_name_len;
    ead->total_value_size = gea.total_value_size;
    return 0;
}

int _ead_write(_ead ead, const char *path, int handle, int flags)
{
    // With bit 0 clear the file ends up with just the ead's attributes; with it set, the others
    // stay. If the file has A and B and the ead holds B and C, A is deleted and then B and C are
    // written.
    if (!(flags & 1)) {
        GrowingList del;
        if (enumerate(ead, path, handle, collectDeletion, &del) != 0)
            return -1;
        if (del.patch) {
            del.finish();
            if (_ea_write(path, handle, reinterpret_cast<PFEA2LIST>(del.pch)) != 0)
                return -1;
        }
    }
    // With nothing to write the work is done; if bit 0 was clear, all the attributes enumerated
    // have been deleted by now.
    if (!ead->count)
        return 0;
    return _ea_write(path, handle, ead->buffer);
}

int _ead_use_fea2list(_ead ead, const struct _FEA2LIST *src)
{
    _ead_clear(ead);
    const int c = countFea2(src);
    // Three spare bytes are enough to round any list length up to a multiple of four.
    if (c < 0 || _ead_size_buffer(ead, int(src->cbList + 3)) != 0)
        return -1;
    memcpy(ead->buffer, src, src->cbList);
    if (_ead_make_index(ead, c) != 0)
        return -1;
    ead->count = c;
    padLastRecord(ead);
    return 0;
}

struct _FEALIST *_ead_fea2list_to_fealist(const struct _FEA2LIST *src)
{
    const int c = countFea2(src);
    if (c < 0)
        return nullptr;
    size_t cb = kListHeader;
    const FEA2 *p = &src->list[0];
    // An FEA record has no next offset and no padding: 4 bytes of header, the name, its NUL and
    // the value. A 3-byte name with a 10-byte value takes 18 bytes.
    for (int i = 0; i < c; i++, p = nextFea2(p))
        cb += p->cbName + p->cbValue + 5u;
    struct _FEALIST *pList = static_cast<struct _FEALIST *>(malloc(cb));
    if (!pList) {
        errno = ENOMEM;
        return nullptr;
    }
    pList->cbList = ULONG(cb);
    char *pch = reinterpret_cast<char *>(pList) + kListHeader;
    p = &src->list[0];
    for (int i = 0; i < c; i++, p = nextFea2(p)) {
        struct _FEA fea = {p->fEA, p->cbName, p->cbValue};
        // Records follow each other without alignment, so the header is copied in bytewise rather
        // than stored through a pointer.
        memcpy(pch, &fea, sizeof(fea));
        // Name, NUL and value are adjacent in both formats, so one copy takes all three.
        memcpy(pch + sizeof(fea), p->szName, p->cbName + 1u + p->cbValue);
        pch += sizeof(fea) + p->cbName + 1 + p->cbValue;
    }
    return pList;
}

struct _FEA2LIST *_ead_fealist_to_fea2list(const struct _FEALIST *src)
{
    const unsigned cbSrc = src->cbList;
    if (cbSrc < kListHeader) {
        errno = EINVAL;
        return nullptr;
    }
    const char *pchSrc = reinterpret_cast<const char *>(src);
    size_t cb = kListHeader;
    // The first pass checks every record against cbSrc and adds up the FEA2 size. The second pass
    // repeats the same steps without checks and relies on this one.
    for (unsigned off = kListHeader; off < cbSrc;) {
        struct _FEA fea;
        if (cbSrc - off < sizeof(fea)) {
            errno = EINVAL;
            return nullptr;
        }
        memcpy(&fea, pchSrc + off, sizeof(fea));
        const unsigned cbRecord = sizeof(fea) + fea.cbName + 1u + fea.cbValue;
        if (cbSrc - off < cbRecord) {
            errno = EINVAL;
            return nullptr;
        }
        cb += fea2Size(fea.cbName, fea.cbValue);
        off += cbRecord;
    }
    FEA2LIST *pList = static_cast<FEA2LIST *>(calloc(1, cb));
    if (!pList) {
        errno = ENOMEM;
        return nullptr;
    }
    pList->cbList = ULONG(cb);
    FEA2 *pLast = nullptr;
    char *pchDst = reinterpret_cast<char *>(pList) + kListHeader;
    for (unsigned off = kListHeader; off < cbSrc;) {
        struct _FEA fea;
        memcpy(&fea, pchSrc + off, sizeof(fea));
        FEA2 *p = reinterpret_cast<FEA2 *>(pchDst);
        const unsigned cbRecord = fea2Size(fea.cbName, fea.cbValue);
        // Each record points just past itself; after the loop the last one is set to 0 to end the
        // chain. An empty source has no last record and yields only cbList.
        p->oNextEntryOffset = cbRecord;
        p->fEA = fea.fEA;
        p->cbName = fea.cbName;
        p->cbValue = fea.cbValue;
        memcpy(p->szName, pchSrc + off + sizeof(fea), fea.cbName + 1u + fea.cbValue);
        pLast = p;
        pchDst += cbRecord;
        off += sizeof(fea) + fea.cbName + 1u + fea.cbValue;
    }
    if (pLast)
        pLast->oNextEntryOffset = 0;
    return pList;
}

}  // extern "C"
