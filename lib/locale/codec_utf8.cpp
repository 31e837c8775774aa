// The UTF-8 codec with 16-bit wide characters. Sequences of up to six
// bytes are read (the old forms of five and six bytes included); a value
// above U+FFFF is stored as 0xFFFF, a value below the least of its length
// (an overlong form) is an illegal sequence. Wide characters are written
// in at most three bytes; surrogate units are written like any other.
//
// The state holds a sequence cut off at the end of the input: its value so
// far, the bytes still wanted and the least value of its length, each in
// 32 bits, so that a sequence split anywhere is judged as a whole one.
#include <errno.h>

#include "locale/codec_loops.h"

namespace {

using corvx0::kCodecError;
using corvx0::kCodecIncomplete;

constexpr unsigned kMaxWanted = 6;

struct State {
    unsigned uValue;
    unsigned cWanted;
    unsigned uLowest;
};
static_assert(sizeof(State) <= sizeof(mbstate_t), "the state fits the record");

mbstate_t gmbsMbrtowc, gmbsWcrtomb;

inline State *state(mbstate_t *ps, mbstate_t *pDefault)
{
    return reinterpret_cast<State *>(ps ? ps : pDefault);
}

inline size_t illegal(State *pState)
{
    *pState = State{};
    errno = EILSEQ;
    return kCodecError;
}

inline bool ascii(mbstate_t *ps, unsigned char b, wchar_t *pwc)
{
    if (b >= 0x80 || reinterpret_cast<State *>(ps)->cWanted)
        return false;
    *pwc = b;
    return true;
}

}  // namespace

int _UTF8_mbsinit(const mbstate_t *ps)
{
    return !ps || reinterpret_cast<const State *>(ps)->cWanted == 0;
}

size_t _UTF8_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps)
{
    State *pState = state(ps, &gmbsMbrtowc);
    if (pState->cWanted > kMaxWanted) {
        errno = EINVAL;
        return kCodecError;
    }
    if (!s) {
        s = "";
        n = 1;
        pwc = nullptr;
    } else if (n == 0)
        return kCodecIncomplete;

    const auto *p = reinterpret_cast<const unsigned char *>(s);
    size_t cbUsed = 0;
    unsigned uValue = pState->uValue, cWanted = pState->cWanted, uLowest = pState->uLowest;
    if (!cWanted) {
        const unsigned b = p[0];
        if (b < 0x80) {
            if (pwc)
                *pwc = static_cast<wchar_t>(b);
            return b ? 1 : 0;
        }
        if (b >= 0xc0 && b <= 0xdf)
            uValue = b & 0x1f, cWanted = 1, uLowest = 0x80;
        else if (b >= 0xe0 && b <= 0xef)
            uValue = b & 0x0f, cWanted = 2, uLowest = 0x800;
        else if (b >= 0xf0 && b <= 0xf7)
            uValue = b & 0x07, cWanted = 3, uLowest = 0x10000;
        else if (b >= 0xf8 && b <= 0xfb)
            uValue = b & 0x03, cWanted = 4, uLowest = 0x200000;
        else if (b >= 0xfc && b <= 0xfd)
            uValue = b & 0x01, cWanted = 5, uLowest = 0x4000000;
        else
            return illegal(pState);
        cbUsed = 1;
    }
    for (; cWanted && cbUsed < n; --cWanted, ++cbUsed) {
        const unsigned b = p[cbUsed];
        if ((b & 0xc0) != 0x80)
            return illegal(pState);
        uValue = (uValue << 6) | (b & 0x3f);
    }
    if (cWanted) {
        *pState = State{uValue, cWanted, uLowest};
        return kCodecIncomplete;
    }
    *pState = State{};
    if (uValue < uLowest) {
        errno = EILSEQ;
        return kCodecError;
    }
    if (pwc)
        *pwc = static_cast<wchar_t>(uValue > 0xffff ? 0xffff : uValue);
    return uValue ? cbUsed : 0;
}

// The common forms of one, two and three bytes read in place, at least
// three bytes from the end of the input: the bytes used, or 0 for
// anything else (which goes to _UTF8_mbrtowc).
inline size_t shortForm(const unsigned char *p, wchar_t *pwc)
{
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        *pwc = static_cast<wchar_t>(b0);
        return 1;
    }
    const unsigned b1 = p[1];
    if (b0 >= 0xc2 && b0 <= 0xdf && (b1 & 0xc0) == 0x80) {
        *pwc = static_cast<wchar_t>(((b0 & 0x1f) << 6) | (b1 & 0x3f));
        return 2;
    }
    const unsigned b2 = p[2];
    if ((b0 & 0xf0) == 0xe0 && (b1 & 0xc0) == 0x80 && (b2 & 0xc0) == 0x80) {
        const unsigned u = ((b0 & 0x0f) << 12) | ((b1 & 0x3f) << 6) | (b2 & 0x3f);
        if (u >= 0x800) {
            *pwc = static_cast<wchar_t>(u);
            return 3;
        }
    }
    return 0;
}

size_t _UTF8_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps)
{
    if (!ps)
        ps = &gmbsMbrtowc;
    const State *pState = reinterpret_cast<const State *>(ps);
    if (pState->cWanted || !dst || nms < 3)
        return corvx0::mbsnrtowcsLoop(dst, src, nms, len, ps, ascii, _UTF8_mbrtowc);
    // Straight through while three bytes are left and nothing is pending.
    const auto *p = reinterpret_cast<const unsigned char *>(*src);
    size_t count = 0;
    while (count < len && nms >= 3) {
        wchar_t wc;
        size_t cb = shortForm(p, &wc);
        if (!cb)
            break;
        dst[count] = wc;
        if (!wc) {
            *src = nullptr;
            return count;
        }
        p += cb;
        nms -= cb;
        ++count;
    }
    *src = reinterpret_cast<const char *>(p);
    if (count == len)
        return count;
    const size_t cRest = corvx0::mbsnrtowcsLoop(dst + count, src, nms, len - count, ps, ascii, _UTF8_mbrtowc);
    return cRest == kCodecError ? kCodecError : count + cRest;
}

size_t _UTF8_wcrtomb(char *s, wchar_t wc, mbstate_t *ps)
{
    State *pState = state(ps, &gmbsWcrtomb);
    if (pState->cWanted) {
        errno = EINVAL;
        return kCodecError;
    }
    if (!s)
        return 1;
    const unsigned u = static_cast<unsigned short>(wc);
    auto *p = reinterpret_cast<unsigned char *>(s);
    if (u < 0x80) {
        p[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        p[0] = static_cast<unsigned char>(0xc0 | (u >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (u & 0x3f));
        return 2;
    }
    p[0] = static_cast<unsigned char>(0xe0 | (u >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3f));
    p[2] = static_cast<unsigned char>(0x80 | (u & 0x3f));
    return 3;
}

size_t _UTF8_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps)
{
    if (!ps)
        ps = &gmbsWcrtomb;
    if (reinterpret_cast<const State *>(ps)->cWanted || !dst)
        return corvx0::wcsnrtombsLoop(dst, src, nwc, len, ps, 3, _UTF8_wcrtomb);
    // Straight into dst while a character of three bytes still fits.
    const wchar_t *s = *src;
    size_t cb = 0;
    for (; nwc > 0 && len - cb > 3; --nwc, ++s) {
        const unsigned u = static_cast<unsigned short>(*s);
        if (u < 0x80) {
            dst[cb] = static_cast<char>(u);
            if (!u) {
                *src = nullptr;
                return cb;
            }
            ++cb;
        } else
            cb += _UTF8_wcrtomb(dst + cb, static_cast<wchar_t>(u), ps);
    }
    *src = s;
    if (!nwc)
        return cb;
    const size_t cbRest = corvx0::wcsnrtombsLoop(dst + cb, src, nwc, len - cb, ps, 3, _UTF8_wcrtomb);
    return cbRest == kCodecError ? kCodecError : cb + cbRest;
}
