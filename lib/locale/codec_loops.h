// The string conversions of the codecs, over each codec's one-character
// conversions: mbsnrtowcs repeats mbrtowc (after a table fast path of the
// codec's own), wcsnrtombs repeats wcrtomb.
#ifndef LIB_LOCALE_CODEC_LOOPS_H
#define LIB_LOCALE_CODEC_LOOPS_H

#include <string.h>

#include <PellanLIBC/locale.h>

namespace corvx0 {

constexpr size_t kCodecError = static_cast<size_t>(-1);
constexpr size_t kCodecIncomplete = static_cast<size_t>(-2);
constexpr size_t kMaxCharBytes = 8;

// At most nms bytes of *src into at most len wide characters (a null dst
// only counts; *src then stays). FastPath(ps, byte, &wc) gives 1 when it
// converted the one byte from a table, else 0.
template <typename FastPath, typename Mbrtowc>
size_t mbsnrtowcsLoop(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps, FastPath fastPath,
                      Mbrtowc mbrtowc)
{
    const char *s = *src;
    if (!dst)
        len = static_cast<size_t>(-1);
    size_t count = 0;
    while (count < len && nms > 0) {
        wchar_t wc;
        size_t cb;
        if (fastPath(ps, static_cast<unsigned char>(*s), &wc))
            cb = wc ? 1 : 0;
        else {
            cb = mbrtowc(&wc, s, nms, ps);
            if (cb == kCodecError) {
                if (dst)
                    *src = s;
                return kCodecError;
            }
            if (cb == kCodecIncomplete) {
                if (dst)
                    *src = s + nms;
                return count;
            }
        }
        if (dst)
            dst[count] = wc;
        if (cb == 0) {
            if (dst)
                *src = nullptr;
            return count;
        }
        s += cb;
        nms -= cb;
        ++count;
    }
    if (dst)
        *src = s;
    return count;
}

// At most nwc wide characters of *src into at most len bytes (a null dst
// only counts). While more than cbMax bytes are left, characters go
// straight into dst; near the end each goes through a buffer and is copied
// only when all of it fits.
template <typename Wcrtomb>
size_t wcsnrtombsLoop(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps, size_t cbMax,
                      Wcrtomb wcrtomb)
{
    const wchar_t *s = *src;
    size_t cb = 0;
    for (; nwc > 0; --nwc, ++s) {
        const wchar_t wc = *s;
        size_t r;
        if (dst && len - cb > cbMax) {
            r = wcrtomb(dst + cb, wc, ps);
            if (r == kCodecError) {
                *src = s;
                return kCodecError;
            }
        } else {
            char ach[kMaxCharBytes];
            r = wcrtomb(ach, wc, ps);
            if (r == kCodecError) {
                if (dst)
                    *src = s;
                return kCodecError;
            }
            if (dst) {
                if (r > len - cb)
                    break;
                memcpy(dst + cb, ach, r);
            }
        }
        if (wc == 0) {
            if (dst)
                *src = nullptr;
            return cb;
        }
        cb += r;
    }
    if (dst)
        *src = s;
    return cb;
}

}  // namespace corvx0

#endif
