// _input: the scanf engine. It reads the stream byte by byte with the
// inline read path and gives back the one byte it reads too far: by
// stepping the buffer back, or with _ungetc_nolock when that byte came
// from pushed-back bytes. Character classes, the lower-case map and the
// character lengths come from the current locale.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <PellanLIBC/locale.h>

#include "bsd/gdtoa/gdtoaimp.h"
#include "io/format_engines.h"

namespace {


enum Status { OK, END_OF_FILE, MATCHING_FAILURE, INPUT_FAILURE, OUT_OF_MEMORY };

// A byte that was not read because the width is used up.
constexpr int kWidthEnd = -2;

// The length modifiers as one value: the character, or "hh"/"ll" as two.
constexpr int kSizeHH = 'h' << 8 | 'h';
constexpr int kSizeLL = 'l' << 8 | 'l';

constexpr int kcbCollect = 128;
constexpr unsigned kcbMoreStep = 512;

struct ILocal {
    FILE *stream;
    int width;                  // bytes still allowed for this conversion
    int chars;                  // bytes consumed in this call
    int count;                  // assignments made
    char *more;                 // heap buffer for long number text
    int collected;              // bytes of number text collected
    unsigned more_size;         // size of more
    int size;                   // the length modifier
    bool width_given;
    unsigned char ungetc_count; // pushed-back bytes before the last read
    Status status;
    char achCollect[kcbCollect];
};

inline unsigned classOf(int ch)
{
    return __libc_GLocaleCtype.aufType[static_cast<unsigned char>(ch)];
}

inline bool isSpace(int ch)
{
    return ch >= 0 && (classOf(ch) & _CTYPE_S);
}

inline bool isDigit(int ch)
{
    return ch >= 0 && (classOf(ch) & _CTYPE_D);
}

inline int lowerOf(int ch)
{
    return ch >= 0 ? __libc_GLocaleCtype.auchLower[static_cast<unsigned char>(ch)] : ch;
}

// One byte of input; EOF records the end of input.
int get0(ILocal &l)
{
    l.ungetc_count = l.stream->_ungetc_count;
    const int ch = _stream_getc(l.stream);
    if (ch == EOF)
        l.status = END_OF_FILE;
    else
        ++l.chars;
    return ch;
}

// The next byte of the current conversion, or kWidthEnd when its width is
// used up.
int next(ILocal &l)
{
    if (l.width <= 0)
        return kWidthEnd;
    --l.width;
    return get0(l);
}

// Gives back the byte read last; EOF and the width's end give back nothing.
void make_unread(ILocal &l, int ch)
{
    if (ch < 0)
        return;
    FILE *f = l.stream;
    if (l.ungetc_count) {
        _ungetc_nolock(ch, f);
    } else {
        --f->_ptr;
        ++f->_rcount;
        f->_flags &= ~_IOEOF;
    }
    --l.chars;
}

// Skips white space; the first other byte, or EOF.
int skipSpace(ILocal &l)
{
    int ch;
    do
        ch = get0(l);
    while (isSpace(ch));
    return ch;
}

// The first byte of a conversion that skips white space, using up one unit
// of the width; EOF is an input failure.
int firstByte(ILocal &l)
{
    const int ch = skipSpace(l);
    if (ch == EOF) {
        l.status = INPUT_FAILURE;
        return EOF;
    }
    --l.width;
    return ch;
}

// Appends a byte to the number text: 128 bytes on the stack, then the heap
// in steps of 512, the stack's bytes copied over.
bool collect(ILocal &l, int ch)
{
    if (l.collected < kcbCollect) {
        l.achCollect[l.collected++] = static_cast<char>(ch);
        return true;
    }
    if (static_cast<unsigned>(l.collected) >= l.more_size) {
        const unsigned cbNew = l.more_size + kcbMoreStep;
        char *pNew = static_cast<char *>(realloc(l.more, cbNew));
        if (!pNew) {
            l.status = OUT_OF_MEMORY;
            return false;
        }
        l.more = pNew;
        l.more_size = cbNew;
    }
    if (l.collected == kcbCollect)
        __builtin_memcpy(l.more, l.achCollect, kcbCollect);
    l.more[l.collected++] = static_cast<char>(ch);
    return true;
}

// The text collected for this conversion.
char *collectedText(ILocal &l)
{
    return l.collected > kcbCollect ? l.more : l.achCollect;
}

// Stores an integer by the length modifier.
void storeInteger(int size, void *pv, unsigned long long u)
{
    switch (size) {
    case kSizeLL:
    case 'L':
    case 'q':
    case 'j': *static_cast<unsigned long long *>(pv) = u; break;
    case 'h': *static_cast<unsigned short *>(pv) = static_cast<unsigned short>(u); break;
    case kSizeHH: *static_cast<unsigned char *>(pv) = static_cast<unsigned char>(u); break;
    default: *static_cast<unsigned *>(pv) = static_cast<unsigned>(u); break;
    }
}

// An integer in base 0 (from its prefix), 8, 10 or 16, modulo 2^64.
void inp_int_base(ILocal &l, int iBase, void *pvDest)
{
    int ch = firstByte(l);
    if (ch == EOF)
        return;
    bool fNegative = false;
    if (ch == '+' || ch == '-') {
        fNegative = ch == '-';
        ch = next(l);
        if (ch < 0) {
            l.status = INPUT_FAILURE;
            return;
        }
    }
    unsigned long long u = 0;
    bool fDigit = false;
    if ((iBase == 0 || iBase == 16) && ch == '0') {
        fDigit = true;
        ch = next(l);
        if (ch == 'x' || ch == 'X') {
            iBase = 16;
            ch = next(l);
            if (ch == kWidthEnd) {
                l.status = INPUT_FAILURE;
                return;
            }
        } else if (iBase == 0) {
            iBase = 8;
        }
    } else if (iBase == 0) {
        iBase = 10;
    }
    for (; ch >= 0; ch = next(l)) {
        unsigned d;
        const unsigned fClass = classOf(ch);
        if (fClass & _CTYPE_D)
            d = ch - '0';
        else if (fClass & _CTYPE_U)
            d = ch - 55;
        else if (fClass & _CTYPE_L)
            d = ch - 87;
        else
            d = 99;
        if (d >= static_cast<unsigned>(iBase)) {
            make_unread(l, ch);
            break;
        }
        u = u * iBase + d;
        fDigit = true;
    }
    if (!fDigit) {
        l.status = MATCHING_FAILURE;
        return;
    }
    if (pvDest) {
        storeInteger(l.size, pvDest, fNegative ? 0 - u : u);
        ++l.count;
    }
}

// Matches the rest of a word (lower case) against the input, collecting
// it; false with *pchOff the byte that departs.
bool matchWord(ILocal &l, const char *pszRest, int *pchOff)
{
    for (; *pszRest; ++pszRest) {
        const int ch = next(l);
        if (lowerOf(ch) != *pszRest) {
            *pchOff = ch;
            return false;
        }
        if (!collect(l, ch)) {
            *pchOff = kWidthEnd;
            return false;
        }
    }
    return true;
}

// A word that departs from its pattern: a matching failure.
bool departs(ILocal &l, int chOff)
{
    if (l.status != OUT_OF_MEMORY) {
        make_unread(l, chOff);
        l.status = MATCHING_FAILURE;
    }
    return false;
}

// Digits of a radix into the number text; the byte after them.
int collectDigits(ILocal &l, int ch, bool fHex, bool *pfDigit)
{
    while (ch >= 0 && (fHex ? (classOf(ch) & _CTYPE_X) != 0 : isDigit(ch))) {
        if (!collect(l, ch))
            return kWidthEnd;
        *pfDigit = true;
        ch = next(l);
    }
    return ch;
}

// Collects the text of a floating value: a sign, then "inf", "infinity",
// "nan(...)", or digits with a point and an exponent (hexadecimal after
// "0x", with "p"). false on a failure (status set).
bool collectFloat(ILocal &l)
{
    int ch = firstByte(l);
    if (ch == EOF)
        return false;
    if (ch == '+' || ch == '-') {
        if (!collect(l, ch))
            return false;
        ch = next(l);
    }
    const int chLower = lowerOf(ch);
    int chOff;
    if (chLower == 'i') {
        if (!collect(l, ch))
            return false;
        if (!matchWord(l, "nf", &chOff))
            return departs(l, chOff);
        chOff = next(l);
        if (lowerOf(chOff) != 'i') {
            make_unread(l, chOff);
            return true;
        }
        if (!collect(l, chOff))
            return false;
        return matchWord(l, "nity", &chOff) || departs(l, chOff);
    }
    if (chLower == 'n') {
        if (!collect(l, ch))
            return false;
        if (!matchWord(l, "an", &chOff))
            return departs(l, chOff);
        ch = next(l);
        if (ch != '(') {
            make_unread(l, ch);
            return true;
        }
        if (!collect(l, ch))
            return false;
        for (ch = next(l); (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
             ch = next(l))
            if (!collect(l, ch))
                return false;
        if (ch != ')')
            return departs(l, ch);
        return collect(l, ch);
    }
    bool fDigit = false;
    bool fHex = false;
    if (ch == '0') {
        if (!collect(l, ch))
            return false;
        fDigit = true;
        ch = next(l);
        if (ch == 'x' || ch == 'X') {
            if (!collect(l, ch))
                return false;
            fHex = true;
            fDigit = false;
            ch = next(l);
        }
    }
    ch = collectDigits(l, ch, fHex, &fDigit);
    if (ch == static_cast<unsigned char>(corvx0::gdtoa::decimalPoint())) {
        if (!collect(l, ch))
            return false;
        ch = collectDigits(l, next(l), fHex, &fDigit);
    }
    if (l.status == OUT_OF_MEMORY)
        return false;
    if (!fDigit) {
        make_unread(l, ch);
        l.status = MATCHING_FAILURE;
        return false;
    }
    if (lowerOf(ch) == (fHex ? 'p' : 'e')) {
        if (!collect(l, ch))
            return false;
        ch = next(l);
        if (ch == '+' || ch == '-') {
            if (!collect(l, ch))
                return false;
            ch = next(l);
        }
        if (!isDigit(ch)) {
            if (ch < 0) {
                l.status = INPUT_FAILURE;
            } else {
                make_unread(l, ch);
                l.status = MATCHING_FAILURE;
            }
            return false;
        }
        bool fExpDigit = false;
        ch = collectDigits(l, ch, false, &fExpDigit);
        if (l.status == OUT_OF_MEMORY)
            return false;
    }
    make_unread(l, ch);
    return true;
}

// A floating conversion: the text read by the correctly rounded reader of
// the destination's format, which must take all of it.
void inputFloat(ILocal &l, void *pvDest)
{
    l.collected = 0;
    if (!collectFloat(l) || !collect(l, '\0'))
        return;
    const char *pszText = collectedText(l);
    char *pszEnd;
    const int cchText = l.collected - 1;
    union {
        float f;
        double d;
        long double ld;
    } u;
    if (l.size == 'L')
        u.ld = strtold(pszText, &pszEnd);
    else if (l.size == 'l')
        u.d = strtod(pszText, &pszEnd);
    else
        u.f = strtof(pszText, &pszEnd);
    if (pszEnd != pszText + cchText || cchText == 0) {
        l.status = MATCHING_FAILURE;
        return;
    }
    if (pvDest) {
        if (l.size == 'L')
            *static_cast<long double *>(pvDest) = u.ld;
        else if (l.size == 'l')
            *static_cast<double *>(pvDest) = u.d;
        else
            *static_cast<float *>(pvDest) = u.f;
        ++l.count;
    }
}

// "s": bytes up to white space.
void inputString(ILocal &l, char *pszDest)
{
    int ch = firstByte(l);
    if (ch == EOF)
        return;
    for (; ch >= 0; ch = next(l)) {
        if (isSpace(ch)) {
            make_unread(l, ch);
            break;
        }
        if (pszDest)
            *pszDest++ = static_cast<char>(ch);
    }
    if (pszDest) {
        *pszDest = '\0';
        ++l.count;
    }
}

// "c": exactly width bytes; the end of input after the first keeps them.
void inputChars(ILocal &l, char *pchDest)
{
    int ch = next(l);
    if (ch == EOF) {
        l.status = INPUT_FAILURE;
        return;
    }
    for (; ch >= 0; ch = next(l))
        if (pchDest)
            *pchDest++ = static_cast<char>(ch);
    if (pchDest)
        ++l.count;
}

// Wide characters decoded by the locale's codec, for "ls"/"S" (up to white
// space, after skipping it) and "lc"/"C" (width bytes; one character
// without a width). The width counts bytes; a sequence the codec refuses,
// or one cut off, is a matching failure.
void inputWide(ILocal &l, wchar_t *pwcDest, bool fString)
{
    int ch;
    if (fString) {
        ch = firstByte(l);
        if (ch == EOF)
            return;
    } else {
        ch = next(l);
        if (ch == EOF) {
            l.status = INPUT_FAILURE;
            return;
        }
    }
    mbstate_t state;
    __builtin_memset(&state, 0, sizeof(state));
    bool fAny = false;
    while (ch >= 0) {
        if (fString && isSpace(ch)) {
            make_unread(l, ch);
            break;
        }
        wchar_t wc;
        size_t rc;
        for (;;) {
            const char chByte = static_cast<char>(ch);
            rc = mbrtowc(&wc, &chByte, 1, &state);
            if (rc != static_cast<size_t>(-2))
                break;
            ch = next(l);
            if (ch < 0) {
                l.status = MATCHING_FAILURE;
                return;
            }
        }
        if (rc == static_cast<size_t>(-1)) {
            l.status = MATCHING_FAILURE;
            return;
        }
        if (pwcDest)
            *pwcDest++ = rc == 0 ? 0 : wc;
        fAny = true;
        if (!fString && !l.width_given)
            break;
        ch = next(l);
    }
    if (pwcDest && fAny) {
        if (fString)
            *pwcDest = 0;
        ++l.count;
    }
}

// "[": the set from the format, at least one byte of it.
const unsigned char *inputScanSet(ILocal &l, const unsigned char *pchFormat, char *pszDest)
{
    bool afSet[256];
    bool fNegate = false;
    if (*pchFormat == '^') {
        fNegate = true;
        ++pchFormat;
    }
    __builtin_memset(afSet, fNegate, sizeof(afSet));
    if (*pchFormat == ']')
        afSet[*pchFormat++] = !fNegate;
    while (*pchFormat && *pchFormat != ']') {
        const unsigned char chFirst = *pchFormat++;
        if (pchFormat[0] == '-' && pchFormat[1] && pchFormat[1] != ']' && pchFormat[1] > chFirst) {
            for (unsigned ch = chFirst; ch <= pchFormat[1]; ++ch)
                afSet[ch] = !fNegate;
            pchFormat += 2;
        } else {
            afSet[chFirst] = !fNegate;
        }
    }
    if (*pchFormat == ']')
        ++pchFormat;
    int ch = next(l);
    if (ch == EOF) {
        l.status = INPUT_FAILURE;
        return pchFormat;
    }
    if (ch >= 0 && !afSet[ch]) {
        make_unread(l, ch);
        l.status = MATCHING_FAILURE;
        return pchFormat;
    }
    for (; ch >= 0; ch = next(l)) {
        if (!afSet[ch]) {
            make_unread(l, ch);
            break;
        }
        if (pszDest)
            *pszDest++ = static_cast<char>(ch);
    }
    if (pszDest) {
        *pszDest = '\0';
        ++l.count;
    }
    return pchFormat;
}

int result(const ILocal &l)
{
    if (l.more)
        free(l.more);
    return l.status == INPUT_FAILURE && l.count == 0 ? EOF : l.count;
}

}  // namespace

int _input(FILE *stream, const char *format, va_list arg_ptr)
{
    ILocal l;
    l.stream = stream;
    l.chars = 0;
    l.count = 0;
    l.more = nullptr;
    l.more_size = 0;
    l.status = OK;
    const unsigned char *pau2Lengths = __libc_GLocaleCtype.au2MBCSPrefixs;
    const unsigned char *pch = reinterpret_cast<const unsigned char *>(format);
    while (*pch && l.status < MATCHING_FAILURE) {
        if (isSpace(*pch)) {
            while (isSpace(*pch))
                ++pch;
            make_unread(l, skipSpace(l));
            continue;
        }
        if (*pch != '%') {
            // An ordinary character of the code page matches itself.
            unsigned cch = __libc_localeCharLength(pau2Lengths, *pch);
            for (unsigned i = 0; i < (cch ? cch : 1) && *pch; ++i) {
                const int ch = get0(l);
                if (ch == EOF) {
                    l.status = INPUT_FAILURE;
                    break;
                }
                if (ch != *pch) {
                    make_unread(l, ch);
                    l.status = MATCHING_FAILURE;
                    break;
                }
                ++pch;
            }
            continue;
        }
        ++pch;
        bool fSuppress = false;
        if (*pch == '*') {
            fSuppress = true;
            ++pch;
        }
        unsigned uWidth = 0;
        for (; *pch >= '0' && *pch <= '9'; ++pch)
            uWidth = uWidth <= (INT_MAX - 9) / 10 ? uWidth * 10 + (*pch - '0') : INT_MAX;
        l.width_given = uWidth != 0;
        l.width = l.width_given ? static_cast<int>(uWidth) : INT_MAX;
        l.size = 0;
        switch (*pch) {
        case 'h':
        case 'l':
            l.size = *pch++;
            if (*pch == l.size) {
                l.size = l.size << 8 | *pch;
                ++pch;
            }
            break;
        case 'L':
        case 'q':
        case 'j':
        case 't':
        case 'z':
        case 'Z': l.size = *pch++; break;
        default: break;
        }
        const unsigned char chConv = *pch;
        if (!chConv)
            break;
        ++pch;
        void *pvDest = nullptr;
        if (!fSuppress && strchr("diouxXpeEfFgGaAsScC[", chConv))
            pvDest = va_arg(arg_ptr, void *);
        const bool fWide = l.size == 'l' || l.size == 'L';
        switch (chConv) {
        case 'd':
        case 'u': inp_int_base(l, 10, pvDest); break;
        case 'i': inp_int_base(l, 0, pvDest); break;
        case 'o': inp_int_base(l, 8, pvDest); break;
        case 'x':
        case 'X':
        case 'p': inp_int_base(l, 16, pvDest); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': inputFloat(l, pvDest); break;
        case 's':
            if (fWide)
                inputWide(l, static_cast<wchar_t *>(pvDest), true);
            else
                inputString(l, static_cast<char *>(pvDest));
            break;
        case 'S': inputWide(l, static_cast<wchar_t *>(pvDest), true); break;
        case 'c':
            if (fWide) {
                inputWide(l, static_cast<wchar_t *>(pvDest), false);
            } else {
                if (!l.width_given)
                    l.width = 1;
                inputChars(l, static_cast<char *>(pvDest));
            }
            break;
        case 'C': inputWide(l, static_cast<wchar_t *>(pvDest), false); break;
        case '[': pch = inputScanSet(l, pch, static_cast<char *>(pvDest)); break;
        case 'n':
            if (!fSuppress)
                storeInteger(l.size, va_arg(arg_ptr, void *), static_cast<long long>(l.chars));
            break;
        default: {
            // Any other character, "%" too, matches itself after white space;
            // a mismatch or the end of input ends the call.
            const int ch = skipSpace(l);
            if (ch == EOF || ch != chConv) {
                l.status = OK;
                return result(l);
            }
            break;
        }
        }
    }
    return result(l);
}
