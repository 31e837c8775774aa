/* Classes and case maps of wide characters (UCS-2). */
#ifndef _WCTYPE_H_
#define _WCTYPE_H_

#include <sys/cdefs.h>

#define __need_wint_t
#include <stddef.h>

#ifndef WEOF
#define WEOF ((wint_t)0xffffffffu)
#endif

/* A class: the bits of the class word it tests (see <ctype.h>). */
typedef unsigned int wctype_t;
/* A case mapping: 1 to lower case, 2 to upper case. */
typedef int wctrans_t;

__BEGIN_DECLS

__LIBC_EXPORT unsigned __wctype(wint_t, unsigned);
__LIBC_EXPORT int __iswtype(wint_t, unsigned);
__LIBC_EXPORT wint_t __towupper(wint_t);
__LIBC_EXPORT wint_t __towlower(wint_t);
__LIBC_EXPORT int __wcwidth(wint_t);

__LIBC_STD(int, iswalnum, (wint_t));
__LIBC_STD(int, iswalpha, (wint_t));
__LIBC_STD(int, iswblank, (wint_t));
__LIBC_STD(int, iswcntrl, (wint_t));
__LIBC_STD(int, iswdigit, (wint_t));
__LIBC_STD(int, iswgraph, (wint_t));
__LIBC_STD(int, iswlower, (wint_t));
__LIBC_STD(int, iswprint, (wint_t));
__LIBC_STD(int, iswpunct, (wint_t));
__LIBC_STD(int, iswspace, (wint_t));
__LIBC_STD(int, iswupper, (wint_t));
__LIBC_STD(int, iswxdigit, (wint_t));
__LIBC_STD(int, iswctype, (wint_t, wctype_t));
__LIBC_STD(wctype_t, wctype, (const char *));
__LIBC_STD(wint_t, towupper, (wint_t));
__LIBC_STD(wint_t, towlower, (wint_t));
__LIBC_STD(wctrans_t, wctrans, (const char *));
__LIBC_STD(wint_t, towctrans, (wint_t, wctrans_t));
/* BSD: hex digit, ideogram, digit, any class, ASCII. */
__LIBC_EXPORT int iswhexnumber(wint_t);
__LIBC_EXPORT int iswideogram(wint_t);
__LIBC_EXPORT int iswnumber(wint_t);
__LIBC_EXPORT int iswrune(wint_t);
__LIBC_EXPORT int iswascii(wint_t);

__END_DECLS

#endif
