// The classes and case maps of bytes in the current LC_CTYPE: the routines
// behind the macros of <ctype.h> and the functions of the same names.
// Valid arguments are -128 to 255: -128 to -2 are the bytes 0x80 to 0xFE,
// -1 is EOF; anything else has no class and maps to itself.
#include <ctype.h>

#include "locale/class_words.h"

#undef isalnum
#undef isalpha
#undef isblank
#undef iscntrl
#undef isdigit
#undef isgraph
#undef islower
#undef isprint
#undef ispunct
#undef isspace
#undef isupper
#undef isxdigit
#undef ishexnumber
#undef isideogram
#undef isnumber
#undef isrune
#undef toupper
#undef tolower
#undef _toupper
#undef _tolower
#undef isascii
#undef toascii

namespace {

inline bool isByte(int c)
{
    return static_cast<unsigned>(c + 128) < 384u && c != -1;
}

}  // namespace

unsigned __ctype(int c, unsigned mask)
{
    return isByte(c) ? __libc_GLocaleCtype.aufType[static_cast<unsigned char>(c)] & mask : 0;
}

int __istype(int c, unsigned mask)
{
    return __ctype(c, mask) != 0;
}

int __toupper(int c)
{
    return isByte(c) ? __libc_GLocaleCtype.auchUpper[static_cast<unsigned char>(c)] : c;
}

int __tolower(int c)
{
    return isByte(c) ? __libc_GLocaleCtype.auchLower[static_cast<unsigned char>(c)] : c;
}

int __isctype(int c, unsigned mask)
{
    return static_cast<unsigned>(c) < 256u && (__libc_GLocaleCtypeDefault.aufType[c] & mask) != 0;
}

#define BYTE_CLASS(name, mask)     \
    int name(int c)                \
    {                              \
        return __istype(c, mask);  \
    }
BYTE_CLASS(isalnum, _CTYPE_A | _CTYPE_D)
BYTE_CLASS(isalpha, _CTYPE_A)
BYTE_CLASS(isblank, _CTYPE_B)
BYTE_CLASS(iscntrl, _CTYPE_C)
BYTE_CLASS(isdigit, _CTYPE_D)
BYTE_CLASS(isgraph, _CTYPE_G)
BYTE_CLASS(islower, _CTYPE_L)
BYTE_CLASS(isprint, _CTYPE_R)
BYTE_CLASS(ispunct, _CTYPE_P)
BYTE_CLASS(isspace, _CTYPE_S)
BYTE_CLASS(isupper, _CTYPE_U)
BYTE_CLASS(isxdigit, _CTYPE_X)
BYTE_CLASS(ishexnumber, _CTYPE_X)
BYTE_CLASS(isideogram, _CTYPE_I)
BYTE_CLASS(isnumber, _CTYPE_D)
BYTE_CLASS(isrune, _CTYPE_RUNE)

int digittoint(int c)
{
    return static_cast<int>(__ctype(c, corvx0::wclass::kDigitValue));
}

int toupper(int c)
{
    return __toupper(c);
}

int _toupper(int c)
{
    return __toupper(c);
}

int tolower(int c)
{
    return __tolower(c);
}

int _tolower(int c)
{
    return __tolower(c);
}

int isascii(int c)
{
    return (c & ~0x7f) == 0;
}

int toascii(int c)
{
    return c & 0x7f;
}
