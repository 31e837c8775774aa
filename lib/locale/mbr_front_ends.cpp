// The restartable multibyte functions over the codec of the LC_CTYPE
// record. Each keeps a state of its own for callers that pass none; those
// states are shared by every thread, so a threaded caller passes its own.
#include <wchar.h>

#include <PellanLIBC/locale.h>

namespace {

mbstate_t s_mbrlenState;
// The two per-character front ends below name their states from assembly.
__attribute__((used)) mbstate_t s_mbrtowcState __asm__("mbrtowc_own_state");
__attribute__((used)) mbstate_t s_wcrtombState __asm__("wcrtomb_own_state");
mbstate_t s_mbsrtowcsState;
mbstate_t s_mbsnrtowcsState;
mbstate_t s_wcsrtombsState;
mbstate_t s_wcsnrtombsState;

inline const __libc_localeCTypeFuncs &codec()
{
    return __libc_GLocaleCtype.CtypeFuncs;
}

// The caller's state, or the function's own. (Replacing the argument in
// place lets the call to the codec be a plain jump.)
#define OWN_STATE_IF_NONE(ps, own) \
    if (__builtin_expect((ps) == nullptr, 0)) \
    (ps) = &(own)

}  // namespace

size_t mbrlen(const char *__restrict s, size_t n, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbrlenState);
    return codec().pfnmbrtowc(nullptr, s, n, ps);
}

// mbrtowc and wcrtomb run once per character, so their cost is the jump
// into the codec: they replace a null state argument in the caller's
// argument area and jump on with the caller's frame as it is. (The
// compiler copies every argument of such a tail call through registers.)
// The program counter comes from a call to the next instruction, which
// processors pair with no return (a shared thunk's load of its return
// address was a tenth of the time).
#define PER_CHARACTER_FRONT_END(psOffset, pfnMember, ownState)                                     \
    __asm__("call 3f\n"                                                                            \
            "3:\tpopl %%ecx\n\t"                                                                   \
            "addl $_GLOBAL_OFFSET_TABLE_+(.-3b), %%ecx\n\t"                                        \
            "cmpl $0, %c0(%%esp)\n\t"                                                              \
            "je 1f\n"                                                                              \
            "2:\tjmp *__libc_GLocaleCtype@GOTOFF+%c1(%%ecx)\n"                                     \
            "1:\tleal " ownState "@GOTOFF(%%ecx), %%eax\n\t"                                       \
            "movl %%eax, %c0(%%esp)\n\t"                                                           \
            "jmp 2b"                                                                               \
            ::"i"(psOffset), "i"(__builtin_offsetof(__libc_LocaleCtype, CtypeFuncs.pfnMember)))

__attribute__((naked)) size_t mbrtowc(wchar_t *__restrict pwc, const char *__restrict s, size_t n, mbstate_t *__restrict ps)
{
    PER_CHARACTER_FRONT_END(16, pfnmbrtowc, "mbrtowc_own_state");
}

int mbsinit(const mbstate_t *ps)
{
    return codec().pfnmbsinit(ps);
}

__attribute__((naked)) size_t wcrtomb(char *__restrict s, wchar_t wc, mbstate_t *__restrict ps)
{
    PER_CHARACTER_FRONT_END(12, pfnwcrtomb, "wcrtomb_own_state");
}

// Without a destination the count covers the whole string and len does
// not matter. With one, at most len characters (bytes) are stored: at the
// terminator it is stored too, *src becomes null and the count excludes
// it; when len runs out first *src is left at the first character not
// converted; at an invalid one *src is left on it and the result is -1.
size_t mbsrtowcs(wchar_t *__restrict dst, const char **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbsrtowcsState);
    return codec().pfnmbsnrtowcs(dst, src, static_cast<size_t>(-1), len, ps);
}

size_t mbsnrtowcs(wchar_t *__restrict dst, const char **__restrict src, size_t nms, size_t len,
                  mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbsnrtowcsState);
    return codec().pfnmbsnrtowcs(dst, src, nms, len, ps);
}

size_t wcsrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_wcsrtombsState);
    return codec().pfnwcsnrtombs(dst, src, static_cast<size_t>(-1), len, ps);
}

size_t wcsnrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t nwc, size_t len,
                  mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_wcsnrtombsState);
    return codec().pfnwcsnrtombs(dst, src, nwc, len, ps);
}
