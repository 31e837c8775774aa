// The codec of each kind of code page, stored into a ctype record's
// operations: the UTF-8 codec for UTF-8, the codec over the Unicode API
// for every other kind.
#include <PellanLIBC/locale.h>

namespace {

void unicodeApiCodec(__libc_localeCTypeFuncs *pFuncs)
{
    *pFuncs = {libuni_mbsinit, libuni_mbrtowc, libuni_mbsnrtowcs, libuni_wcrtomb, libuni_wcsnrtombs};
}

}  // namespace

void __libc_localeFuncsDefault(__libc_localeCTypeFuncs *pFuncs)
{
    unicodeApiCodec(pFuncs);
}

void __libc_localeFuncsSBCS(__libc_localeCTypeFuncs *pFuncs)
{
    unicodeApiCodec(pFuncs);
}

void __libc_localeFuncsDBCS(__libc_localeCTypeFuncs *pFuncs)
{
    unicodeApiCodec(pFuncs);
}

void __libc_localeFuncsMBCS(__libc_localeCTypeFuncs *pFuncs)
{
    unicodeApiCodec(pFuncs);
}

void __libc_localeFuncsUCS2(__libc_localeCTypeFuncs *pFuncs)
{
    unicodeApiCodec(pFuncs);
}

void __libc_localeFuncsUTF8(__libc_localeCTypeFuncs *pFuncs)
{
    *pFuncs = {_UTF8_mbsinit, _UTF8_mbrtowc, _UTF8_mbsnrtowcs, _UTF8_wcrtomb, _UTF8_wcsnrtombs};
}
