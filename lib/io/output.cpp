// _output: the printf engine. It reads the format from left to right and
// writes every byte straight into the stream's buffer (pieces of 16 bytes
// or more as block writes); it never formats the whole text anywhere else.
// Numbers are laid out by cvtNumber, floating values by cvtFloat from the
// exact digits of __legacy_dtoa (or the hexadecimal digits of __hdtoa).
#include <errno.h>
#include <gdtoa.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <PellanLIBC/locale.h>

#include "bsd/gdtoa/gdtoaimp.h"
#include "conv/bigint.h"
#include "io/format_engines.h"

namespace {


// The state of one call; the first fields are those of each conversion.
struct OLocal {
    FILE *stream;
    char minus;     // left-justify
    char plus;      // "+" flag
    char blank;     // " " flag
    char hash;      // "#" flag
    char pad;       // "0" or " " for right-justified numbers
    int width;      // minimum field width, 0 when none
    int prec;       // precision, -1 when none
    int count;      // bytes produced so far
    int dig;        // 15 for double, 18 for long double
    char chPoint;   // the decimal point of this call
};

// The length modifiers as the engine keeps them.
enum Size { kSizeNone, kSizeHH, kSizeH, kSize64 };

void addCount(OLocal &o, int cch)
{
    o.count = static_cast<int>(static_cast<unsigned>(o.count) + static_cast<unsigned>(cch));
}

inline bool putByte(OLocal &o, unsigned char c)
{
    addCount(o, 1);
    return _stream_putc(c, o.stream) != EOF;
}

// Writes cch bytes: short pieces byte by byte, longer ones as one block.
bool putText(OLocal &o, const char *pch, int cch)
{
    FILE *f = o.stream;
    if (f->_wcount >= cch && !(f->_flags & _IOLBF)) {
        // Room in the buffer and no line to end: what the byte path and the
        // block write would both do.
        addCount(o, cch);
        unsigned char *pb = f->_ptr;
        if (cch < 16) {
            for (int i = 0; i < cch; ++i)
                pb[i] = static_cast<unsigned char>(pch[i]);
        } else {
            __builtin_memcpy(pb, pch, cch);
        }
        f->_ptr = pb + cch;
        f->_wcount -= cch;
        return true;
    }
    if (cch < 16) {
        for (int i = 0; i < cch; ++i)
            if (!putByte(o, static_cast<unsigned char>(pch[i])))
                return false;
        return true;
    }
    addCount(o, cch);
    return fwrite_unlocked(pch, 1, cch, f) == static_cast<size_t>(cch);
}

// cch copies of ch: up to 15 one by one, more in blocks of 256.
bool outPad(OLocal &o, char ch, int cch)
{
    if (cch <= 0)
        return true;
    if (cch < 16) {
        for (int i = 0; i < cch; ++i)
            if (!putByte(o, static_cast<unsigned char>(ch)))
                return false;
        return true;
    }
    char achBlock[256];
    __builtin_memset(achBlock, ch, cch < 256 ? cch : 256);
    while (cch > 256) {
        if (!putText(o, achBlock, 256))
            return false;
        cch -= 256;
    }
    return putText(o, achBlock, cch);
}

// The start of a field of cchBody bytes after its sign and prefix: spaces
// before a right-justified field, the sign, the prefix, zeros to the width.
bool beginField(OLocal &o, char chSign, const char *pszPrefix, int cchPrefix, int cchBody)
{
    const int cchFill = o.width - cchBody - cchPrefix - (chSign ? 1 : 0);
    if (o.pad == ' ' && !o.minus && !outPad(o, ' ', cchFill))
        return false;
    if (chSign && !putByte(o, static_cast<unsigned char>(chSign)))
        return false;
    if (cchPrefix && !putText(o, pszPrefix, cchPrefix))
        return false;
    return o.pad != '0' || outPad(o, '0', cchFill);
}

// The spaces after a left-justified field of cchField bytes.
bool endField(OLocal &o, int cchField)
{
    return !o.minus || outPad(o, ' ', o.width - cchField);
}

// A piece of text padded with spaces to the width.
bool putField(OLocal &o, const char *pch, int cch)
{
    if (!o.minus && !outPad(o, ' ', o.width - cch))
        return false;
    return putText(o, pch, cch) && endField(o, cch);
}

// Lays out the digits of an integer: sign, prefix, zeros of the width (pad
// "0") or of the precision, the digits.
bool cvtNumber(OLocal &o, const char *pszDigits, int cDigits, char chSign, const char *pszPrefix, int cchPrefix)
{
    const int cZeros = o.prec > cDigits ? o.prec - cDigits : 0;
    const int cchField = (chSign ? 1 : 0) + cchPrefix + cZeros + cDigits;
    return beginField(o, chSign, pszPrefix, cchPrefix, cZeros + cDigits) && outPad(o, '0', cZeros) &&
           putText(o, pszDigits, cDigits) && endField(o, cchField);
}

// An integer conversion of a value already cut to its size.
bool formatInteger(OLocal &o, char chConv, unsigned long long u, bool fNegative, bool f64)
{
    const int iRadix = chConv == 'o' ? 8 : (chConv == 'x' || chConv == 'X' || chConv == 'p') ? 16 : 10;
    char achDigits[24];
    int cDigits;
    if (u == 0 && o.prec == 0) {
        cDigits = 0;
    } else {
        if (f64 && (u >> 32))
            _ulltoa(u, achDigits, iRadix);
        else
            _ultoa(static_cast<unsigned long>(u), achDigits, iRadix);
        cDigits = 0;
        while (achDigits[cDigits])
            ++cDigits;
    }
    if (chConv == 'X')
        strupr(achDigits);
    if (o.prec != -1)
        o.pad = ' ';
    if (chConv == 'o' && o.hash && (cDigits == 0 || achDigits[0] != '0') && o.prec <= cDigits) {
        // "#" makes octal text start with 0: the digits of 0 or one zero more.
        if (cDigits == 0) {
            achDigits[0] = '0';
            cDigits = 1;
        } else {
            o.prec = cDigits + 1;
        }
    }
    char chSign = 0;
    if (chConv == 'd' || chConv == 'i')
        chSign = fNegative ? '-' : o.plus ? '+' : o.blank ? ' ' : 0;
    const char *pszPrefix = nullptr;
    int cchPrefix = 0;
    if (u != 0 && ((o.hash && (chConv == 'x' || chConv == 'X')) || chConv == 'p')) {
        pszPrefix = chConv == 'X' ? "0X" : "0x";
        cchPrefix = 2;
    }
    return cvtNumber(o, achDigits, cDigits, chSign, pszPrefix, cchPrefix);
}

// A string of bytes: "(null)" for a null pointer unless the precision is
// below 6 (then nothing); at most prec bytes.
bool cvtString(OLocal &o, const char *psz)
{
    if (!psz)
        psz = o.prec >= 0 && o.prec < 6 ? "" : "(null)";
    const int cch = o.prec < 0 ? static_cast<int>(strlen(psz)) : static_cast<int>(__strnlen(psz, o.prec));
    return putField(o, psz, cch);
}

// A wide string converted with wcrtomb from the initial state: it ends at
// a character the code page refuses, or before one whose bytes would pass
// the precision. The padding counts the bytes written.
bool cvtWideString(OLocal &o, const wchar_t *pwsz)
{
    static const wchar_t s_wszNull[] = L"(null)";
    if (!pwsz)
        pwsz = o.prec >= 0 && o.prec < 6 ? s_wszNull + 6 : s_wszNull;
    char achChar[MB_LEN_MAX + 4];
    mbstate_t state;
    __builtin_memset(&state, 0, sizeof(state));
    unsigned cbTotal = 0;
    for (const wchar_t *pwc = pwsz; *pwc; ++pwc) {
        const size_t cb = wcrtomb(achChar, *pwc, &state);
        if (cb == static_cast<size_t>(-1) || (o.prec >= 0 && cbTotal + cb > static_cast<unsigned>(o.prec)))
            break;
        cbTotal += static_cast<unsigned>(cb);
    }
    const int cchField = static_cast<int>(cbTotal);
    if (!o.minus && !outPad(o, ' ', o.width - cchField))
        return false;
    __builtin_memset(&state, 0, sizeof(state));
    for (const wchar_t *pwc = pwsz; cbTotal; ++pwc) {
        const size_t cb = wcrtomb(achChar, *pwc, &state);
        if (!putText(o, achChar, static_cast<int>(cb)))
            return false;
        cbTotal -= static_cast<unsigned>(cb);
    }
    return endField(o, cchField);
}

// One wide character converted to multibyte; nothing when the code page
// refuses it.
bool cvtWideChar(OLocal &o, wchar_t wc)
{
    char achChar[MB_LEN_MAX + 4];
    mbstate_t state;
    __builtin_memset(&state, 0, sizeof(state));
    size_t cb = wcrtomb(achChar, wc, &state);
    if (cb == static_cast<size_t>(-1))
        cb = 0;
    return putField(o, achChar, static_cast<int>(cb));
}

// ---- Floating point --------------------------------------------------------

constexpr int kcDigits = 21;

// cCount digits of the digit string from index iFirst on; places before
// the first digit or past the 21st are zeros.
bool putDigits(OLocal &o, const char *pszDigits, int iFirst, int cCount)
{
    if (cCount <= 0)
        return true;
    int cLead = iFirst < 0 ? -iFirst : 0;
    if (cLead > cCount)
        cLead = cCount;
    if (!outPad(o, '0', cLead))
        return false;
    cCount -= cLead;
    int i = iFirst + cLead;
    int cRun = i < kcDigits ? kcDigits - i : 0;
    if (cRun > cCount)
        cRun = cCount;
    return putText(o, pszDigits + i, cRun) && outPad(o, '0', cCount - cRun);
}

// Infinity or NaN: no precision, no zero padding.
bool cvtNonFinite(OLocal &o, char chSign, bool fNaN, bool fUpper)
{
    o.pad = ' ';
    const char *psz = fNaN ? (fUpper ? "NAN" : "nan") : (fUpper ? "INF" : "inf");
    return beginField(o, chSign, nullptr, 0, 3) && putText(o, psz, 3) && endField(o, 3 + (chSign ? 1 : 0));
}

// The exponent form: d.ddd, the letter, the signed exponent (two digits at
// least).
bool putExponentForm(OLocal &o, char chSign, const char *pszDigits, int iExp, int cFrac, char chLetter)
{
    char achExp[16];
    achExp[0] = chLetter;
    const int cchExp = static_cast<int>(corvx0::gdtoa::writeExponent(achExp + 1, iExp) - achExp);
    const bool fPoint = cFrac > 0 || o.hash;
    const int cchBody = 1 + (fPoint ? 1 : 0) + cFrac + cchExp;
    return beginField(o, chSign, nullptr, 0, cchBody) && putDigits(o, pszDigits, 0, 1) &&
           (!fPoint || putByte(o, static_cast<unsigned char>(o.chPoint))) && putDigits(o, pszDigits, 1, cFrac) &&
           putText(o, achExp, cchExp) && endField(o, cchBody + (chSign ? 1 : 0));
}

// The fixed form: the integer digits (0 below 1), the point, cFrac digits.
bool putFixedForm(OLocal &o, char chSign, const char *pszDigits, int iExp, int cFrac)
{
    const bool fPoint = cFrac > 0 || o.hash;
    const int cInt = iExp >= 0 ? iExp + 1 : 1;
    const int cchBody = cInt + (fPoint ? 1 : 0) + cFrac;
    if (!beginField(o, chSign, nullptr, 0, cchBody))
        return false;
    if (iExp >= 0 ? !putDigits(o, pszDigits, 0, cInt) : !putByte(o, '0'))
        return false;
    return (!fPoint || putByte(o, static_cast<unsigned char>(o.chPoint))) &&
           putDigits(o, pszDigits, iExp + 1, cFrac) && endField(o, cchBody + (chSign ? 1 : 0));
}

// The hexadecimal form of C99: 0xh.hhhp+d, rounded to prec digits after
// the point in the direction of the x87 control word (x keeps its sign for
// that).
bool cvtHex(OLocal &o, char chSign, long double x, bool fLong, bool fUpper)
{
    const char *pszXDigits = fUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    const int ndigits = o.prec < 0 ? -1 : o.prec + 1;
    int iDecpt, iSign;
    char *pszEnd;
    char *pszDigits = fLong ? __hldtoa(x, pszXDigits, ndigits, &iDecpt, &iSign, &pszEnd)
                            : __hdtoa(static_cast<double>(x), pszXDigits, ndigits, &iDecpt, &iSign, &pszEnd);
    if (!pszDigits) {
        errno = ENOMEM;
        return false;
    }
    const int cDigits = static_cast<int>(pszEnd - pszDigits);
    const int cFrac = o.prec > cDigits - 1 ? o.prec : cDigits - 1;
    char achExp[16];
    achExp[0] = fUpper ? 'P' : 'p';
    const int iExp = iDecpt - 1;
    int cchExp = static_cast<int>(corvx0::gdtoa::writeExponent(achExp + 1, iExp) - achExp);
    if (iExp > -10 && iExp < 10) {
        // One exponent digit is enough here.
        achExp[2] = achExp[3];
        --cchExp;
    }
    const bool fPoint = cFrac > 0 || o.hash;
    const int cchBody = 1 + (fPoint ? 1 : 0) + cFrac + cchExp;
    const bool fOk = beginField(o, chSign, fUpper ? "0X" : "0x", 2, cchBody) && putByte(o, pszDigits[0]) &&
                     (!fPoint || putByte(o, static_cast<unsigned char>(o.chPoint))) &&
                     putText(o, pszDigits + 1, cDigits - 1) && outPad(o, '0', cFrac - (cDigits - 1)) &&
                     putText(o, achExp, cchExp) && endField(o, cchBody + 2 + (chSign ? 1 : 0));
    __freedtoa(pszDigits);
    return fOk;
}

// e, f, g and a with their upper-case forms.
bool cvtFloat(OLocal &o, long double x, bool fLong, char chConv)
{
    const bool fUpper = chConv >= 'A' && chConv <= 'Z';
    const char chLower = static_cast<char>(chConv | 0x20);
    if (__builtin_isnan(x))
        return cvtNonFinite(o, o.plus ? '+' : o.blank ? ' ' : 0, true, fUpper);
    const bool fNegative = __builtin_signbit(x);
    if (fNegative)
        x = -x;
    const char chSign = fNegative ? '-' : o.plus ? '+' : o.blank ? ' ' : 0;
    if (__builtin_isinf(x))
        return cvtNonFinite(o, chSign, false, fUpper);
    if (chLower == 'a')
        return cvtHex(o, chSign, fNegative ? -x : x, fLong, fUpper);
    const int prec = o.prec < 0 ? 6 : o.prec;
    char achBuf[24];
    int iExp;
    if (chLower == 'e') {
        const char *pszDigits = __legacy_dtoa(achBuf, &iExp, x, prec, 0, o.dig);
        return putExponentForm(o, chSign, pszDigits, iExp, prec, fUpper ? 'E' : 'e');
    }
    if (chLower == 'f') {
        const char *pszDigits = __legacy_dtoa(achBuf, &iExp, x, prec, 1, o.dig);
        return putFixedForm(o, chSign, pszDigits, iExp, prec);
    }
    // "g": P significant digits in the form the exponent chooses, trailing
    // zeros of the fraction dropped unless "#".
    const int cSignificant = prec == 0 ? 1 : prec;
    char *pszDigits = __legacy_dtoa(achBuf, &iExp, x, cSignificant, 2, o.dig);
    int cShown = cSignificant;
    if (!o.hash) {
        if (cSignificant < kcDigits)
            pszDigits[cSignificant] = '\0';
        cShown = __remove_zeros(pszDigits, 1) + 1;
        // The places after the digits shown stay zeros.
        for (int i = cShown; i < kcDigits; ++i)
            pszDigits[i] = '0';
    }
    if (iExp < -4 || iExp >= cSignificant)
        return putExponentForm(o, chSign, pszDigits, iExp, cShown - 1, fUpper ? 'E' : 'e');
    const int cFrac = cShown - 1 - iExp;
    return putFixedForm(o, chSign, pszDigits, iExp, cFrac > 0 ? cFrac : 0);
}

// Stores the count of bytes produced for "n".
void storeCount(const OLocal &o, Size size, void *pv)
{
    switch (size) {
    case kSizeHH: *static_cast<signed char *>(pv) = static_cast<signed char>(o.count); break;
    case kSizeH: *static_cast<short *>(pv) = static_cast<short>(o.count); break;
    case kSize64: *static_cast<long long *>(pv) = o.count; break;
    default: *static_cast<int *>(pv) = o.count; break;
    }
}

// A decimal number of the format; saturates at INT_MAX.
int readDecimal(const unsigned char *&pch)
{
    unsigned u = 0;
    for (; *pch >= '0' && *pch <= '9'; ++pch)
        u = u <= (INT_MAX - 9) / 10 ? u * 10 + (*pch - '0') : INT_MAX;
    return static_cast<int>(u);
}

}  // namespace

int _output(FILE *stream, const char *format, va_list arg_ptr)
{
    OLocal o;
    o.stream = stream;
    o.count = 0;
    o.chPoint = corvx0::gdtoa::decimalPoint();
    const unsigned char *pau2Lengths = __libc_GLocaleCtype.au2MBCSPrefixs;
    const unsigned char *pch = reinterpret_cast<const unsigned char *>(format);
    for (;;) {
        // Ordinary text, whole characters of the code page, up to a "%".
        const unsigned char *pchText = pch;
        while (*pch && *pch != '%') {
            const unsigned cch = __libc_localeCharLength(pau2Lengths, *pch++);
            for (unsigned i = 1; i < cch && *pch; ++i)
                ++pch;
        }
        if (pch != pchText && !putText(o, reinterpret_cast<const char *>(pchText), static_cast<int>(pch - pchText)))
            return -1;
        if (!*pch)
            return o.count;
        ++pch;
        if (*pch == '%') {
            ++pch;
            if (!putByte(o, '%'))
                return -1;
            continue;
        }
        o.minus = o.plus = o.blank = o.hash = 0;
        o.pad = ' ';
        o.width = 0;
        o.prec = -1;
        for (;; ++pch) {
            switch (*pch) {
            case '-': o.minus = 1; continue;
            case '+': o.plus = 1; continue;
            case ' ': o.blank = 1; continue;
            case '#': o.hash = 1; continue;
            case '0': o.pad = '0'; continue;
            default: break;
            }
            break;
        }
        if (o.minus)
            o.pad = ' ';
        if (*pch == '*') {
            ++pch;
            const int iWidth = va_arg(arg_ptr, int);
            if (iWidth < 0) {
                o.minus = 1;
                o.pad = ' ';
                o.width = iWidth == INT_MIN ? INT_MAX : -iWidth;
            } else {
                o.width = iWidth;
            }
        } else {
            o.width = readDecimal(pch);
        }
        if (*pch == '.') {
            ++pch;
            if (*pch == '*') {
                ++pch;
                const int iPrec = va_arg(arg_ptr, int);
                o.prec = iPrec < 0 ? -1 : iPrec;
            } else {
                o.prec = readDecimal(pch);
            }
        }
        Size size = kSizeNone;
        bool fLong = false;     // "l" or "L": wide characters
        bool fLongDouble = false;
        switch (*pch) {
        case 'h':
            ++pch;
            size = kSizeH;
            if (*pch == 'h') {
                ++pch;
                size = kSizeHH;
            }
            break;
        case 'l':
            ++pch;
            fLong = true;
            if (*pch == 'l') {
                ++pch;
                size = kSize64;
            }
            break;
        case 'L':
            ++pch;
            size = kSize64;
            fLong = fLongDouble = true;
            break;
        case 'q':
        case 'j':
            ++pch;
            size = kSize64;
            break;
        case 't':
        case 'z':
        case 'Z': ++pch; break;
        default: break;
        }
        const char chConv = static_cast<char>(*pch);
        if (!chConv)
            return o.count;
        ++pch;
        bool fOk;
        switch (chConv) {
        case 'd':
        case 'i': {
            long long ll;
            if (size == kSize64) {
                ll = va_arg(arg_ptr, long long);
            } else {
                int i = va_arg(arg_ptr, int);
                if (size == kSizeHH)
                    i = static_cast<signed char>(i);
                else if (size == kSizeH)
                    i = static_cast<short>(i);
                ll = i;
            }
            const unsigned long long u = ll < 0 ? 0ULL - static_cast<unsigned long long>(ll) : ll;
            fOk = formatInteger(o, chConv, u, ll < 0, size == kSize64);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long u;
            if (size == kSize64) {
                u = va_arg(arg_ptr, unsigned long long);
            } else {
                unsigned i = va_arg(arg_ptr, unsigned);
                if (size == kSizeHH)
                    i = static_cast<unsigned char>(i);
                else if (size == kSizeH)
                    i = static_cast<unsigned short>(i);
                u = i;
            }
            fOk = formatInteger(o, chConv, u, false, size == kSize64);
            break;
        }
        case 'p': {
            const unsigned long ul = reinterpret_cast<unsigned long>(va_arg(arg_ptr, void *));
            fOk = formatInteger(o, 'p', ul, false, false);
            break;
        }
        case 'c':
            if (fLong) {
                fOk = cvtWideChar(o, static_cast<wchar_t>(va_arg(arg_ptr, int)));
            } else {
                const char ch = static_cast<char>(va_arg(arg_ptr, int));
                fOk = putField(o, &ch, 1);
            }
            break;
        case 'C': fOk = cvtWideChar(o, static_cast<wchar_t>(va_arg(arg_ptr, int))); break;
        case 's':
            if (fLong)
                fOk = cvtWideString(o, va_arg(arg_ptr, const wchar_t *));
            else
                fOk = cvtString(o, va_arg(arg_ptr, const char *));
            break;
        case 'S': fOk = cvtWideString(o, va_arg(arg_ptr, const wchar_t *)); break;
        case 'm': fOk = cvtString(o, strerror(errno)); break;
        case 'n':
            storeCount(o, size, va_arg(arg_ptr, void *));
            fOk = true;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            long double x;
            if (fLongDouble) {
                x = va_arg(arg_ptr, long double);
                o.dig = 18;
            } else {
                x = va_arg(arg_ptr, double);
                o.dig = 15;
            }
            fOk = cvtFloat(o, x, fLongDouble, chConv);
            break;
        }
        default:
            // Not a conversion: the character itself, once, unpadded.
            fOk = putByte(o, static_cast<unsigned char>(chConv));
            break;
        }
        if (!fOk)
            return -1;
    }
}
