// The "none" codec of the C and POSIX locales: every byte is the wide
// character of the same value, and every wide character below 256 is the
// byte of the same value; any other wide character is an illegal
// sequence. The codec keeps no state.
#include <errno.h>

#include <PellanLIBC/locale.h>

namespace {

constexpr size_t kError = static_cast<size_t>(-1);
constexpr size_t kIncomplete = static_cast<size_t>(-2);
constexpr unsigned kUnits = 0x100;

}  // namespace

int __libc_locale_none_mbsinit(const mbstate_t *ps)
{
    return 1;
}

size_t __libc_locale_none_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps)
{
    if (!s)
        return 0;   // the reset: an empty string, which starts with NUL
    if (n == 0)
        return kIncomplete;
    const unsigned char c = static_cast<unsigned char>(*s);
    if (pwc)
        *pwc = static_cast<wchar_t>(c);
    return c ? 1 : 0;
}

size_t __libc_locale_none_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps)
{
    const auto *s = reinterpret_cast<const unsigned char *>(*src);
    if (!dst) {
        size_t count = 0;
        while (count < nms && s[count])
            ++count;
        return count;
    }
    size_t count = 0;
    for (; count < nms && count < len; ++count) {
        dst[count] = static_cast<wchar_t>(s[count]);
        if (!s[count]) {
            *src = nullptr;
            return count;
        }
    }
    *src = reinterpret_cast<const char *>(s + count);
    return count;
}

size_t __libc_locale_none_wcrtomb(char *s, wchar_t wc, mbstate_t *ps)
{
    if (!s)
        return 1;
    if (static_cast<unsigned>(wc) >= kUnits) {
        errno = EILSEQ;
        return kError;
    }
    *s = static_cast<char>(wc);
    return 1;
}

size_t __libc_locale_none_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps)
{
    const wchar_t *s = *src;
    if (!dst) {
        size_t count = 0;
        for (; count < nwc && s[count]; ++count) {
            if (static_cast<unsigned>(s[count]) >= kUnits) {
                errno = EILSEQ;
                return kError;
            }
        }
        return count;
    }
    size_t count = 0;
    for (; count < nwc && count < len; ++count) {
        const unsigned c = static_cast<unsigned>(s[count]);
        if (c >= kUnits) {
            *src = s + count;
            errno = EILSEQ;
            return kError;
        }
        dst[count] = static_cast<char>(c);
        if (!c) {
            *src = nullptr;
            return count;
        }
    }
    *src = s + count;
    return count;
}
