// EA descriptors in memory: the FEA2 list, its index and the edits.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "io/ea_internal.h"

namespace {

using namespace corvx0::ea;

// Keeps attributes as one contiguous FEA2 list in ead->buffer, with ead->index holding a pointer
// to each record. Edits change the bytes of the list first and then call _ead_make_index, because
// a reallocation or a move leaves the old pointers stale. Positions given by callers count from 1.
// The list can go to the system as it is, so cbList and the next offsets must be right after each
// edit.
constexpr unsigned kListHeader = 4;     // cbList

FEA2 *entry(_ead ead, int index)
{
    if (index < 1 || index > ead->count) {
        errno = EINVAL;
        return nullptr;
    }
    return ead->index[index - 1];
}

char *base(_ead ead)
{
    return reinterpret_cast<char *>(ead->buffer);
}

unsigned offsetOf(_ead ead, const FEA2 *p)
{
    return unsigned(reinterpret_cast<const char *>(p) - base(ead));
}

// The record in front of the one at off, or NULL for the first.
FEA2 *recordBefore(_ead ead, unsigned off)
{
    for (unsigned offCur = kListHeader;;) {
        FEA2 *p = reinterpret_cast<FEA2 *>(base(ead) + offCur);
        // An offset of 0 marks the last record, and a step past off means that no record ends
        // there.
        if (!p->oNextEntryOffset || offCur + p->oNextEntryOffset > off)
            return nullptr;
        if (offCur + p->oNextEntryOffset == off)
            return p;
        offCur += p->oNextEntryOffset;
    }
}

// Reallocates a block of the descriptor to cb bytes and records its new
// capacity; without memory the descriptor is emptied (ENOMEM, -1).
template <typename T, typename N>
int grow(_ead ead, T **pp, N *pcCapacity, N cNew, size_t cb)
{
    void *pv = realloc(*pp, cb);
    if (!pv) {
        // A failed realloc leaves the old block allocated, so it is freed here. Count 0 then keeps
        // the lookups from following stale pointers.
        free(*pp);
        *pp = nullptr;
        *pcCapacity = 0;
        ead->count = 0;
        errno = ENOMEM;
        return -1;
    }
    *pp = static_cast<T *>(pv);
    *pcCapacity = cNew;
    return 0;
}

int compareNames(const void *pv1, const void *pv2)
{
    // qsort passes pointers to index elements, which are themselves pointers, hence the double
    // indirection.
    return strcmp((*static_cast<FEA2 *const *>(pv1))->szName, (*static_cast<FEA2 *const *>(pv2))->szName);
}

}  // namespace

void corvx0::ea::padLastRecord(_ead ead)
{
    // Needs a filled index in buffer order, since its last element is taken as the last record.
    if (ead->count)
        ead->buffer->cbList = offsetOf(ead, ead->index[ead->count - 1]) + fea2Size(ead->index[ead->count - 1]);
}

extern "C" {

_ead _ead_create(void)
{
    // Zeroed fields mean null blocks with capacity 0, so the first realloc in grow acts as malloc.
    _ead ead = static_cast<_ead>(calloc(1, sizeof(*ead)));
    if (!ead)
        errno = ENOMEM;
    return ead;
}

void _ead_destroy(_ead ead)
{
    free(ead->buffer);
    free(ead->index);
    free(ead);
}

void _ead_clear(_ead ead)
{
    // Both blocks and their capacities stay for reuse.
    ead->count = 0;
    ead->total_value_size = 0;
    ead->total_name_len = 0;
    if (ead->buffer)
        ead->buffer->cbList = kListHeader;
}

int _ead_count(_ead ead)
{
    return ead->count;
}

int _ead_value_size(_ead ead, int index)
{
    // Index 0 asks for the total instead of a single record.
    if (index == 0)
        return ead->total_value_size;
    const FEA2 *p = entry(ead, index);
    return p ? p->cbValue : -1;
}

int _ead_name_len(_ead ead, int index)
{
    if (index == 0)
        return ead->total_name_len;
    const FEA2 *p = entry(ead, index);
    return p ? p->cbName : -1;
}

const char *_ead_get_name(_ead ead, int index)
{
    const FEA2 *p = entry(ead, index);
    // Points into the buffer, so an edit that moves or reallocates the list invalidates it.
    return p ? p->szName : nullptr;
}

const void *_ead_get_value(_ead ead, int index)
{
    const FEA2 *p = entry(ead, index);
    return p ? p->szName + p->cbName + 1 : nullptr;
}

int _ead_get_flags(_ead ead, int index)
{
    const FEA2 *p = entry(ead, index);
    return p ? p->fEA : -1;
}

int _ead_find(_ead ead, const char *name)
{
    for (int i = 0; i < ead->count; i++)
        if (strcmp(ead->index[i]->szName, name) == 0)
            return i + 1;
    errno = ENOENT;
    return -1;
}

int _ead_size_buffer(_ead ead, int new_size)
{
    // The buffer never shrinks; a smaller request succeeds without doing anything.
    if (unsigned(new_size) <= ead->buffer_size)
        return 0;
    return grow(ead, &ead->buffer, &ead->buffer_size, unsigned(new_size), size_t(new_size));
}

int _ead_make_index(_ead ead, int new_count)
{
    if (ead->max_count < new_count
        && grow(ead, &ead->index, &ead->max_count, new_count, size_t(new_count) * sizeof(FEA2 *)) != 0)
        return -1;
    // With no records the buffer may still be null and must not be dereferenced.
    FEA2 *p = new_count ? &ead->buffer->list[0] : nullptr;
    for (int i = 0; i < new_count; i++) {
        ead->index[i] = p;
        p = reinterpret_cast<FEA2 *>(reinterpret_cast<char *>(p) + p->oNextEntryOffset);
    }
    return 0;
}

int _ead_replace(_ead ead, int index, int flags, const void *value, int size)
{
    FEA2 *p = entry(ead, index);
    if (!p)
        return -1;
    if (size < 0 || unsigned(size) > kLongestValue) {
        errno = EINVAL;
        return -1;
    }
    // For a name of 4, a value growing from 3 to 10 bytes takes the record from 16 to 24, so the
    // records behind it move by 8.
    const unsigned cbOld = fea2Size(p), cbNew = fea2Size(p->cbName, unsigned(size));
    const bool fLast = p->oNextEntryOffset == 0;
    unsigned off = offsetOf(ead, p);
    const unsigned cbList = ead->buffer->cbList;
    if (cbNew > cbOld && _ead_size_buffer(ead, int(cbList + cbNew - cbOld)) != 0)
        return -1;
    // Recomputed from the offset, because growing may have moved the buffer.
    p = reinterpret_cast<FEA2 *>(base(ead) + off);
    // The tail overlaps its new place, hence memmove. Next offsets are relative to their own
    // record and stay valid.
    if (cbNew != cbOld && !fLast)
        memmove(base(ead) + off + cbNew, base(ead) + off + cbOld, cbList - off - cbOld);
    p->fEA = BYTE(flags);
    p->cbValue = USHORT(size);
    p->oNextEntryOffset = fLast ? 0 : cbNew;
    ead->buffer->cbList = cbList + cbNew - cbOld;
    if (size)
        memcpy(p->szName + p->cbName + 1, value, size_t(size));
    return _ead_make_index(ead, ead->count);
}

int _ead_add(_ead ead, const char *name, int flags, const void *value, int size)
{
    if (size < 0 || !fitsRecord(name, unsigned(size))) {
        errno = EINVAL;
        return -1;
    }
    if (ead->count) {
        // Names are unique within the list: adding an existing one replaces its flags and value.
        for (int i = 0; i < ead->count; i++)
            if (strcmp(ead->index[i]->szName, name) == 0)
                return _ead_replace(ead, i + 1, flags, value, size) == 0 ? i + 1 : -1;
    }
    const unsigned cchName = unsigned(strlen(name));
    const unsigned cbRecord = fea2Size(cchName, unsigned(size));
    unsigned off = kListHeader;
    if (ead->count) {
        // The last record in the buffer, whatever order the index has.
        FEA2 *pLast = &ead->buffer->list[0];
        while (pLast->oNextEntryOffset)
            pLast = reinterpret_cast<FEA2 *>(reinterpret_cast<char *>(pLast) + pLast->oNextEntryOffset);
        // The old last record had offset 0 and now links to the new one. That place is also
        // cbList, which therefore has to be the padded end, as padLastRecord arranges.
        pLast->oNextEntryOffset = fea2Size(pLast);
        off = ead->buffer->cbList;
    }
    if (_ead_size_buffer(ead, int(off + cbRecord)) != 0)
        return -1;
    // In an empty descriptor, a name of 3 and a value of 5 make a record of 20, so cbList becomes
    // 24.
    ead->buffer->cbList = off + cbRecord;
    FEA2 *p = reinterpret_cast<FEA2 *>(base(ead) + off);
    p->oNextEntryOffset = 0;
    p->fEA = BYTE(flags);
    p->cbName = BYTE(cchName);
    p->cbValue = USHORT(size);
    memcpy(p->szName, name, cchName + 1);
    if (size)
        memcpy(p->szName + cchName + 1, value, size_t(size));
    // The count rises only once the index has room for the new record.
    if (_ead_make_index(ead, ead->count + 1) != 0)
        return -1;
    return ++ead->count;
}

int _ead_delete(_ead ead, int index)
{
    FEA2 *p = entry(ead, index);
    if (!p)
        return -1;
    const unsigned off = offsetOf(ead, p), cb = fea2Size(p);
    const unsigned cbList = ead->buffer->cbList;
    if (p->oNextEntryOffset) {
        // Closes the gap; the record that moves up keeps its own next offset.
        memmove(base(ead) + off, base(ead) + off + cb, cbList - off - cb);
        ead->buffer->cbList = cbList - cb;
    } else {
        // The one before becomes the last.
        if (FEA2 *pBefore = recordBefore(ead, off))
            pBefore->oNextEntryOffset = 0;
        ead->buffer->cbList = off;
    }
    if (_ead_make_index(ead, ead->count - 1) != 0)
        return -1;
    ead->count--;
    return 0;
}

int _ead_copy(_ead dst_ead, _ead src_ead, int src_index)
{
    auto copyOne = [&](int i) {
        const FEA2 *p = src_ead->index[i - 1];
        // Going through _ead_add makes a deep copy and replaces an attribute of the same name in
        // the destination.
        return _ead_add(dst_ead, p->szName, p->fEA, p->szName + p->cbName + 1, p->cbValue) < 0 ? -1 : 0;
    };
    if (src_index == 0) {
        for (int i = 1; i <= src_ead->count; i++)
            if (copyOne(i) != 0)
                return -1;
        return 0;
    }
    if (!entry(src_ead, src_index))
        return -1;
    return copyOne(src_index);
}

void _ead_sort(_ead ead)
{
    // Only the pointers are sorted. The buffer keeps its order, and the next edit that rebuilds
    // the index drops the sorting.
    if (ead->count >= 2)
        qsort(ead->index, size_t(ead->count), sizeof(FEA2 *), compareNames);
}

int _ead_fea2list_size(_ead ead)
{
    // An empty descriptor gives 0, not the 4 bytes of a bare cbList, matching the null list below.
    return ead->count ? int(ead->buffer->cbList) : 0;
}

const struct _FEA2LIST *_ead_get_fea2list(_ead ead)
{
    return ead->count ? ead->buffer : nullptr;
}

}  // extern "C"
