// What the single-attribute calls and the EA descriptors share.
#pragma once

#include <os2.h>
#include <sys/ea.h>
#include <sys/ead.h>

// Writes an FEA2 list to the file: 0, or -1 with errno.
int _ea_write(const char *path, int handle, PFEA2LIST src);
// errno of an OS/2 error code.
void _ea_set_errno(ULONG rc);

namespace corvx0::ea {

constexpr unsigned kLongestName = 255;
constexpr unsigned kLongestValue = 65535;
constexpr unsigned kFea2Header = 8;     // oNextEntryOffset, fEA, cbName, cbValue

// The bytes of an FEA2 record: header, name, NUL, value, to 4 bytes.
constexpr unsigned fea2Size(unsigned cchName, unsigned cbValue)
{
    return (kFea2Header + cchName + 1 + cbValue + 3) & ~3U;
}

inline unsigned fea2Size(const FEA2 *p)
{
    return fea2Size(p->cbName, p->cbValue);
}

// The system may leave the last record of a list it returns unpadded:
// cbList then ends the list at the padded end of that record, where the
// next one goes. The buffer has room for the padding.
void padLastRecord(_ead ead);

// Does a name and value fit an FEA2 record? Else errno EINVAL.
bool fitsRecord(const char *pszName, unsigned cbValue);

// Runs pfn for every attribute of the file, in entry order: 0, or -1 with
// errno (the first negative result of pfn included).
int enumerate(_ead ead, const char *path, int handle, int (*pfn)(_ead, const struct _DENA2 *, void *), void *arg);

}  // namespace corvx0::ea

// The OS/2 1.x list: records packed without next offsets.
struct _FEA {
    BYTE fEA;
    BYTE cbName;
    USHORT cbValue;
};
struct _FEALIST {
    ULONG cbList;
    struct _FEA list[1];
};
