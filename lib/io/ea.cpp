// The single-attribute calls: one EA between a file and a struct _ea,
// with the lists built on the stack.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "io/ea_internal.h"

namespace {

using namespace corvx0::ea;

// Moves one extended attribute between a file and a struct _ea. _ea_get sends a one-name GEA2 list
// and copies value and flags out of the returned FEA2 record; _ea_put builds a one-record FEA2
// list and passes it to _ea_write, and _ea_remove is a put of an empty value. A non-null path
// selects the file, otherwise the handle does. System errors become errno through _ea_set_errno.
constexpr unsigned kLargestList = 65549;    // an FEA2 list of the largest value

APIRET queryEAs(const char *path, int handle, EAOP2 *peaop)
{
    return path ? DosQueryPathInfo(path, FIL_QUERYEASFROMLIST, peaop, sizeof(*peaop))
                : DosQueryFileInfo(HFILE(handle), FIL_QUERYEASFROMLIST, peaop, sizeof(*peaop));
}

}  // namespace

bool corvx0::ea::fitsRecord(const char *pszName, unsigned cbValue)
{
    const size_t cchName = strlen(pszName);
    // These limits let the name length fit the BYTE cbName and the value size the USHORT cbValue
    // without losing bits.
    if (cchName == 0 || cchName > kLongestName || cbValue > kLongestValue) {
        errno = EINVAL;
        return false;
    }
    return true;
}

void _ea_set_errno(ULONG rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
        errno = EACCES;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        errno = ENOMEM;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EINVAL;
        break;
    }
}

int _ea_write(const char *path, int handle, PFEA2LIST src)
{
    // Setting needs only the FEA2 list, so the GEA2 pointer stays null.
    EAOP2 eaop = {nullptr, src, 0};
    APIRET rc = path ? DosSetPathInfo(path, FIL_QUERYEASIZE, &eaop, sizeof(eaop), 0)
                     : DosSetFileInfo(HFILE(handle), FIL_QUERYEASIZE, &eaop, sizeof(eaop));
    if (rc != NO_ERROR) {
        _ea_set_errno(rc);
        return -1;
    }
    return 0;
}

extern "C" int _ea_get(struct _ea *dst, const char *path, int handle, const char *name)
{
    // Cleared before anything can fail, so after an error dst holds no stale pointer for _ea_free
    // to release.
    dst->flags = 0;
    dst->size = 0;
    dst->value = nullptr;
    const size_t cchName = strlen(name);
    if (cchName > kLongestName) {
        errno = EINVAL;
        return -1;
    }
    alignas(4) char achGea[sizeof(GEA2LIST) + kLongestName + 4];
    GEA2LIST *pGeaList = reinterpret_cast<GEA2LIST *>(achGea);
    // Ten bytes surround the name: cbList 4, oNextEntryOffset 4, cbName 1 and the NUL 1. A
    // five-letter name gives 15.
    pGeaList->cbList = ULONG(cchName + 10);
    pGeaList->list[0].oNextEntryOffset = 0;
    pGeaList->list[0].cbName = BYTE(cchName);
    memcpy(pGeaList->list[0].szName, name, cchName + 1);
    alignas(4) char achFea[kLargestList];
    FEA2LIST *pFeaList = reinterpret_cast<FEA2LIST *>(achFea);
    pFeaList->cbList = sizeof(achFea);
    EAOP2 eaop = {pGeaList, pFeaList, 0};
    if (APIRET rc = queryEAs(path, handle, &eaop); rc != NO_ERROR) {
        _ea_set_errno(rc);
        return -1;
    }
    const FEA2 *pFea = &pFeaList->list[0];
    // An empty value allocates nothing: dst->value stays null, size is 0 and the call still
    // succeeds.
    if (pFea->cbValue) {
        void *pv = malloc(pFea->cbValue);
        if (!pv) {
            errno = ENOMEM;
            return -1;
        }
        // The value starts right after the name's NUL. The copy belongs to the caller, who
        // releases it with _ea_free.
        memcpy(pv, pFea->szName + pFea->cbName + 1, pFea->cbValue);
        dst->value = pv;
    }
    dst->flags = pFea->fEA;
    dst->size = pFea->cbValue;
    return 0;
}

extern "C" int _ea_put(struct _ea *src, const char *path, int handle, const char *name)
{
    if (src->size < 0 || !fitsRecord(name, unsigned(src->size))) {
        errno = EINVAL;
        return -1;
    }
    const size_t cchName = strlen(name);
    // 13 is cbList 4, the record header 8 and the NUL 1; a name of 5 and a value of 10 give 28.
    const size_t cbList = cchName + size_t(src->size) + 13;
    // The block is rounded up to 4 bytes and aligned to 32 bits, while cbList keeps the unrounded
    // length.
    FEA2LIST *pList = static_cast<FEA2LIST *>(__builtin_alloca_with_align((cbList + 3) & ~size_t(3), 32));
    pList->cbList = ULONG(cbList);
    FEA2 *pFea = &pList->list[0];
    pFea->oNextEntryOffset = 0;
    pFea->fEA = BYTE(src->flags);
    pFea->cbName = BYTE(cchName);
    pFea->cbValue = USHORT(src->size);
    memcpy(pFea->szName, name, cchName + 1);
    if (src->size)
        memcpy(pFea->szName + cchName + 1, src->value, size_t(src->size));
    return _ea_write(path, handle, pList);
}

extern "C" int _ea_remove(const char *path, int handle, const char *name)
{
    // OS/2 deletes an attribute that is written with a value of length zero.
    struct _ea none = {0, 0, nullptr};
    return _ea_put(&none, path, handle, name);
}

extern "C" void _ea_free(struct _ea *ptr)
{
    // The pointer is nulled after the free, so a second call does nothing; size and flags keep
    // their values.
    if (ptr->value) {
        free(ptr->value);
        ptr->value = nullptr;
    }
}
