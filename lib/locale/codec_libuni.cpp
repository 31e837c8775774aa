// The codec over the Unicode API: every code page but those of the C
// locale and UTF-8. Single bytes convert through the tables of the ctype
// record; everything else goes through the record's conversion object.
//
// The object is shared by every thread, so each conversion sets its
// options, shift state and conversion type and reads the state back under
// one lock; the table paths take none. The state record holds the shift
// state in its first byte and, while a character is cut off at the end of
// the input, its first bytes after it: {shift state, bytes pending,
// pending bytes}.
#include <errno.h>

#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

#include "locale/codec_loops.h"

namespace {

using corvx0::kCodecError;
using corvx0::kCodecIncomplete;

constexpr size_t kMaxInput = 0x7ffffffe;
constexpr char kOptionsToUcs = UCONV_OPTION_SUBST_FROM_UCS | UCONV_OPTION_SUBST_TO_UCS;
constexpr unsigned kConvertType = 3;
constexpr unsigned kPendingMax = 6;

struct State {
    unsigned char bShift;
    unsigned char cbPending;
    unsigned char abPending[kPendingMax];
};
static_assert(sizeof(State) <= sizeof(mbstate_t), "the state fits the record");

_smutex gLock;
mbstate_t gmbsMbrtowc, gmbsWcrtomb;

inline State *state(mbstate_t *ps, mbstate_t *pDefault)
{
    return reinterpret_cast<State *>(ps ? ps : pDefault);
}

// A fork child has only the forking thread: nobody holds the lock there.
int libuniForkChild1(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation == __LIBC_FORK_OP_FORK_CHILD)
        gLock = 0;
    return 0;
}

// Sets the object for one conversion and returns with the lock taken.
void prepare(UconvObject uobj, unsigned char bShift, char fOptions)
{
    _smutex_request(&gLock);
    uconv_attribute_t attr;
    UniQueryUconvObject(uobj, &attr, sizeof attr, nullptr, nullptr, nullptr);
    attr.options = fOptions;
    attr.converttype = kConvertType;
    attr.state = static_cast<char>(bShift);
    UniSetUconvObject(uobj, &attr);
}

// Reads the shift state back and gives up the lock.
unsigned char finish(UconvObject uobj)
{
    uconv_attribute_t attr;
    UniQueryUconvObject(uobj, &attr, sizeof attr, nullptr, nullptr, nullptr);
    _smutex_release(&gLock);
    return static_cast<unsigned char>(attr.state);
}

// The table path: a byte that is a character by itself in the initial
// state.
inline bool fromTable(const State *pState, unsigned char b, wchar_t *pwc)
{
    if (pState->bShift || pState->cbPending)
        return false;
    const __libc_LocaleCtype &ct = __libc_GLocaleCtype;
    const unsigned short uc = ct.aucUnicode[b];
    if (uc != 0xffff) {
        *pwc = uc;
        return true;
    }
    if (__libc_localeCharLength(ct.au2MBCSPrefixs, b) == 1) {
        *pwc = 0xffff;
        return true;
    }
    return false;
}

}  // namespace

__LIBC_FORK_CHILD1(libuniForkChild1, 0xFFFFFF00U);

int libuni_mbsinit(const mbstate_t *ps)
{
    const State *pState = reinterpret_cast<const State *>(ps);
    return !ps || (!pState->bShift && !pState->cbPending);
}

size_t libuni_mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps)
{
    State *pState = state(ps, &gmbsMbrtowc);
    if (!s) {
        s = "";
        n = 1;
        pwc = nullptr;
    } else if (n == 0)
        return kCodecIncomplete;

    wchar_t wc;
    if (fromTable(pState, static_cast<unsigned char>(*s), &wc)) {
        if (pwc)
            *pwc = wc;
        return wc ? 1 : 0;
    }
    const UconvObject uobj = __libc_GLocaleCtype.uobj;
    if (!uobj) {
        errno = EILSEQ;
        return kCodecError;
    }
    if (n > kMaxInput)
        n = kMaxInput;

    // A character cut off by the previous call continues with these bytes.
    unsigned char ab[kPendingMax + 4];
    const unsigned cbPending = pState->cbPending;
    const char *pchIn = s;
    size_t cbIn = n;
    if (cbPending) {
        const size_t cbMore = n < sizeof ab - cbPending ? n : sizeof ab - cbPending;
        memcpy(ab, pState->abPending, cbPending);
        memcpy(ab + cbPending, s, cbMore);
        pchIn = reinterpret_cast<const char *>(ab);
        cbIn = cbPending + cbMore;
    }

    UniChar uc = 0;
    void *pvIn = const_cast<char *>(pchIn);
    size_t cbLeft = cbIn;
    UniChar *pucOut = &uc;
    size_t cucOut = 1;
    size_t cSubst = 0;
    prepare(uobj, pState->bShift, kOptionsToUcs);
    const int rc = UniUconvToUcs(uobj, &pvIn, &cbLeft, &pucOut, &cucOut, &cSubst);
    const unsigned char bShift = finish(uobj);

    if ((rc == ULS_SUCCESS || rc == ULS_BUFFERFULL) && cucOut == 0) {
        pState->bShift = bShift;
        pState->cbPending = 0;
        if (pwc)
            *pwc = uc == 0xfffd ? 0xffff : uc;
        const size_t cbUsed = cbIn - cbLeft - cbPending;
        return uc ? cbUsed : 0;
    }
    if (rc == ULS_INVALID && cbIn < kPendingMax) {
        // The input ends inside a character: keep its bytes for the next call.
        memcpy(pState->abPending, pchIn, cbIn);
        pState->cbPending = static_cast<unsigned char>(cbIn);
        return kCodecIncomplete;
    }
    libuni_errno(rc == ULS_SUCCESS || rc == ULS_BUFFERFULL ? ULS_ILLEGALSEQUENCE : rc);
    return kCodecError;
}

// Converts the cb bytes at s (no NUL among them) into at most cwc units
// at pwc in one call: the units stored, with *pcbUsed the bytes they took
// (0 when the first character needs the one-character step).
size_t toUcsRun(UconvObject uobj, State *pState, const char *s, size_t cb, wchar_t *pwc, size_t cwc,
                size_t *pcbUsed)
{
    void *pvIn = const_cast<char *>(s);
    size_t cbLeft = cb;
    UniChar *pucOut = reinterpret_cast<UniChar *>(pwc);
    size_t cucLeft = cwc;
    size_t cSubst = 0;
    prepare(uobj, pState->bShift, kOptionsToUcs);
    UniUconvToUcs(uobj, &pvIn, &cbLeft, &pucOut, &cucLeft, &cSubst);
    const unsigned char bShift = finish(uobj);
    *pcbUsed = cb - cbLeft;
    const size_t cwcDone = cwc - cucLeft;
    if (*pcbUsed)
        pState->bShift = bShift;
    for (size_t i = 0; i < cwcDone; ++i)
        if (pwc[i] == 0xfffd)
            pwc[i] = 0xffff;
    return cwcDone;
}

size_t libuni_mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps)
{
    if (!ps)
        ps = &gmbsMbrtowc;
    State *pState = reinterpret_cast<State *>(ps);
    const UconvObject uobj = __libc_GLocaleCtype.uobj;
    if (!dst || !uobj)
        return corvx0::mbsnrtowcsLoop(
            dst, src, nms, len, ps, [pState](mbstate_t *, unsigned char b, wchar_t *pwc) { return fromTable(pState, b, pwc); },
            libuni_mbrtowc);
    // Single bytes from the tables; runs of other characters, up to the
    // next NUL, through the conversion object in one call; a character cut
    // off at the end, or one the run stops at, in the one-character step.
    const char *s = *src;
    size_t count = 0;
    while (count < len && nms > 0) {
        wchar_t wc;
        size_t cb;
        if (fromTable(pState, static_cast<unsigned char>(*s), &wc))
            cb = wc ? 1 : 0;
        else {
            if (!pState->cbPending) {
                const void *pvNul = memchr(s, 0, nms < kMaxInput ? nms : kMaxInput);
                const size_t cbRun = pvNul ? static_cast<const char *>(pvNul) - s : (nms < kMaxInput ? nms : kMaxInput);
                size_t cbUsed;
                const size_t cwc = toUcsRun(uobj, pState, s, cbRun, dst + count, len - count, &cbUsed);
                if (cbUsed) {
                    s += cbUsed;
                    nms -= cbUsed;
                    count += cwc;
                    continue;
                }
            }
            cb = libuni_mbrtowc(&wc, s, nms, ps);
            if (cb == kCodecError) {
                *src = s;
                return kCodecError;
            }
            if (cb == kCodecIncomplete) {
                *src = s + nms;
                return count;
            }
        }
        dst[count] = wc;
        if (cb == 0) {
            *src = nullptr;
            return count;
        }
        s += cb;
        nms -= cb;
        ++count;
    }
    *src = s;
    return count;
}

size_t libuni_wcrtomb(char *s, wchar_t wc, mbstate_t *ps)
{
    State *pState = state(ps, &gmbsWcrtomb);
    if (!s) {
        pState->bShift = 0;
        pState->cbPending = 0;
        return 1;
    }
    const __libc_LocaleCtype &ct = __libc_GLocaleCtype;
    const unsigned u = static_cast<unsigned short>(wc);
    if (!pState->bShift) {
        if (u < 0x80) {
            if (ct.auchToSBCS0To128[u] || !u) {
                *s = static_cast<char>(ct.auchToSBCS0To128[u]);
                return 1;
            }
        } else {
            for (unsigned i = ct.cSBCSs; i-- > 0;) {
                const __libc_localeSBCSRange &r = ct.aSBCSs[i];
                if (u >= r.usStart && u - r.usStart < r.cChars) {
                    if (const unsigned char b = r.auch[u - r.usStart]) {
                        *s = static_cast<char>(b);
                        return 1;
                    }
                    break;
                }
            }
        }
    }
    if (!ct.uobj) {
        errno = EILSEQ;
        return kCodecError;
    }
    UniChar uc = static_cast<UniChar>(u);
    UniChar *pucIn = &uc;
    size_t cucIn = 1;
    void *pvOut = s;
    size_t cbOut = static_cast<size_t>(__mb_cur_max);
    size_t cSubst = 0;
    prepare(ct.uobj, pState->bShift, 0);
    int rc = UniUconvFromUcs(ct.uobj, &pucIn, &cucIn, &pvOut, &cbOut, &cSubst);
    const unsigned char bShift = finish(ct.uobj);
    if (rc == ULS_SUCCESS && (cucIn != 0 || cSubst != 0))
        rc = ULS_ILLEGALSEQUENCE;
    if (rc != ULS_SUCCESS) {
        libuni_errno(rc);
        return kCodecError;
    }
    pState->bShift = bShift;
    return static_cast<size_t>(__mb_cur_max) - cbOut;
}

size_t libuni_wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps)
{
    if (!ps)
        ps = &gmbsWcrtomb;
    State *pState = reinterpret_cast<State *>(ps);
    const UconvObject uobj = __libc_GLocaleCtype.uobj;
    if (!dst || !uobj)
        return corvx0::wcsnrtombsLoop(dst, src, nwc, len, ps, static_cast<size_t>(__mb_cur_max), libuni_wcrtomb);
    // Runs up to the next NUL through the conversion object in one call,
    // without substitution; it stops on whole characters.
    const wchar_t *s = *src;
    size_t cb = 0;
    while (nwc > 0) {
        size_t cwcRun = 0;
        while (cwcRun < nwc && s[cwcRun])
            ++cwcRun;
        if (!cwcRun) {
            if (cb == len)
                break;
            dst[cb] = '\0';
            *src = nullptr;
            return cb;
        }
        UniChar *pucIn = reinterpret_cast<UniChar *>(const_cast<wchar_t *>(s));
        size_t cucLeft = cwcRun;
        void *pvOut = dst + cb;
        size_t cbLeft = len - cb;
        size_t cSubst = 0;
        prepare(uobj, pState->bShift, 0);
        int rc = UniUconvFromUcs(uobj, &pucIn, &cucLeft, &pvOut, &cbLeft, &cSubst);
        const unsigned char bShift = finish(uobj);
        const size_t cwcDone = cwcRun - cucLeft;
        s += cwcDone;
        nwc -= cwcDone;
        cb = len - cbLeft;
        if (cwcDone)
            pState->bShift = bShift;
        if (rc == ULS_SUCCESS && cSubst)
            rc = ULS_ILLEGALSEQUENCE;
        if (rc == ULS_BUFFERFULL)
            break;
        if (rc != ULS_SUCCESS) {
            *src = s;
            libuni_errno(rc);
            return kCodecError;
        }
    }
    *src = s;
    return cb;
}
