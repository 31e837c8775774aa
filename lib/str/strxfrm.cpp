// strxfrm: writes into at most n bytes of dst a transformed form of src
// whose strcmp order is the strcoll order, and returns its length; when
// that is n or more, dst holds no complete form.
//
// In a single-byte code page the form is the auchWeight rank of each byte,
// with a terminator when room is left, and its length is that of src
// (with n = 0 nothing is written). In a multibyte code page the form is
// the locale's UniStrxfrm key of the UCS-2 form of src, three bytes per
// unit (__uni_strxfrm); when src does not convert the result is n.
#include <string.h>

#include "str/locale_text.h"

size_t strxfrm(char *__restrict dst, const char *__restrict src, size_t n)
{
    const __libc_LocaleCollate &collate = __libc_gLocaleCollate;
    if (collate.mbcs) {
        corvx0::TransformJob job = {collate.lobj, reinterpret_cast<unsigned char *>(dst), n, n};
        __libc_ucs2Do(collate.uobj, const_cast<char *>(src), &job, __uni_strxfrm);
        return job.result;
    }
    const unsigned char *const weight = collate.auchWeight;
    const auto *s = reinterpret_cast<const unsigned char *>(src);
    size_t i = 0;
    for (; i < n && s[i]; ++i)
        dst[i] = static_cast<char>(weight[s[i]]);
    if (i < n) {
        dst[i] = '\0';
        return i;
    }
    return i + strlen(src + i);
}
