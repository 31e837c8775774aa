/* Message translation: messages looked up by text domain, locale category
   and language in catalogs of the .mo format. */
#ifndef _LIBINTL_H_
#define _LIBINTL_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

__LIBC_EXPORT char *gettext(const char *__msgid) __asm__("__gettext");
__LIBC_EXPORT char *dgettext(const char *__domainname, const char *__msgid) __asm__("__dgettext");
__LIBC_EXPORT char *dcgettext(const char *__domainname, const char *__msgid, int __category) __asm__("__dcgettext");
__LIBC_EXPORT char *ngettext(const char *__msgid1, const char *__msgid2, unsigned long __n) __asm__("__ngettext");
__LIBC_EXPORT char *dngettext(const char *__domainname, const char *__msgid1, const char *__msgid2,
                              unsigned long __n) __asm__("__dngettext");
__LIBC_EXPORT char *dcngettext(const char *__domainname, const char *__msgid1, const char *__msgid2,
                               unsigned long __n, int __category) __asm__("__dcngettext");
__LIBC_EXPORT char *textdomain(const char *__domainname) __asm__("__textdomain");
__LIBC_EXPORT char *bindtextdomain(const char *__domainname, const char *__dirname) __asm__("__bindtextdomain");
__LIBC_EXPORT char *bind_textdomain_codeset(const char *__domainname, const char *__codeset)
    __asm__("__bind_textdomain_codeset");

/* The library's own names of the same functions; __dcigettext is the one
   that does the work. */
__LIBC_EXPORT char *__dcigettext(const char *__domainname, const char *__msgid1, const char *__msgid2, int __plural,
                                 unsigned long __n, int __category);

__END_DECLS

#endif
