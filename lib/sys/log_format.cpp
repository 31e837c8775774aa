// The log's bounded formatter.
#include "sys/log_format.h"

namespace corvx0::log {

namespace {

// Pointers at or below this value are shown as "<NULL>" and never read.
constexpr unsigned long kLowestValidPointer = 0x10000;

// Keeps p_ and left_ in step: left_ is the room before the byte held back for the NUL. Once it is
// 0, further characters are dropped while formatV still walks the format to its end.
class Sink {
public:
    // A size of 0 gives no room instead of wrapping to a huge count, so the buffer is not touched
    // at all.
    Sink(char *buffer, size_t size) : p_(buffer), left_(size ? size - 1 : 0), start_(buffer) {}

    void put(char c)
    {
        if (left_) {
            *p_++ = c;
            --left_;
        }
    }
    void put(const char *s, size_t n)
    {
        while (n--)
            put(*s++);
    }
    void pad(char c, long n)
    {
        // Testing the room here ends the loop once the buffer is full; a width of 0x1000000 would
        // otherwise spin through millions of dropped characters.
        while (n-- > 0 && left_)
            put(c);
    }
    bool full() const { return left_ == 0; }
    size_t finish(size_t size)
    {
        if (size)
            *p_ = '\0';
        return size_t(p_ - start_);
    }

private:
    char *p_;
    size_t left_;
    char *start_;
};

// A width or precision of -1 means "not given" and must stay distinct from 0: "%.0d" prints
// nothing for the value 0, while "%d" prints "0".
struct Spec {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alternate = false;
    bool zero = false;
    long width = -1;
    long precision = -1;
    bool wide = false;  // a 64-bit argument
};

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Widths and precisions beyond any buffer are all the same.
constexpr long kLargestWidth = 0x1000000;

// Moves f behind the digits. Clamping after each digit keeps the next n * 10 + 9 within a 32-bit
// long. No digits give 0, so "%.d" means precision 0.
long readNumber(const char *&f)
{
    long n = 0;
    while (*f >= '0' && *f <= '9') {
        n = n * 10 + (*f++ - '0');
        if (n > kLargestWidth)
            n = kLargestWidth;
    }
    return n;
}

// Takes the magnitude and the sign apart. The digits are made first, because every length must be
// known before the left padding goes out.
void putInteger(Sink &out, const Spec &spec, unsigned long long value, bool negative, unsigned base,
                bool upper, bool forcePrefix)
{
    const char *digits = upper ? kUpperDigits : kLowerDigits;
    // The longest case is a 64-bit value in octal, 22 digits. Zeros from the precision are not
    // stored here but padded straight into the sink.
    char text[24];
    int n = 0;
    if (value != 0 || spec.precision != 0)
        do {
            text[n++] = digits[value % base];
            value /= base;
        } while (value);

    char sign = negative ? '-' : spec.plus ? '+' : spec.blank ? ' ' : '\0';
    // Sign and "+"/blank belong to signed conversions only; the caller
    // clears them for the others.
    const char *prefix = "";
    long zeros = spec.precision > n ? spec.precision - n : 0;
    // "#" gives octal a leading 0 only where the precision or the digits have not done so: 8
    // becomes "010", and 0 with precision 0, which has no digits, becomes "0".
    if (base == 8 && spec.alternate && zeros == 0 && (n == 0 || text[n - 1] != '0'))
        zeros = 1;
    if (base == 16 && (forcePrefix || (spec.alternate && n && !(n == 1 && text[0] == '0'))))
        prefix = upper ? "0X" : "0x";
    long prefixLength = prefix[0] ? 2 : 0;
    long body = (sign ? 1 : 0) + prefixLength + zeros + n;
    long fill = spec.width > body ? spec.width - body : 0;

    // A given precision turns the 0 flag off, except for pointers. Blanks go before the sign and
    // prefix, zeros behind them: "%06d" of -42 is "-00042" and "%#06x" of 26 is "0x001a".
    bool zeroFill = spec.zero && !spec.left && (spec.precision < 0 || forcePrefix);
    if (!spec.left && !zeroFill)
        out.pad(' ', fill);
    if (sign)
        out.put(sign);
    out.put(prefix, size_t(prefixLength));
    if (zeroFill)
        out.pad('0', fill);
    out.pad('0', zeros);
    while (n)
        out.put(text[--n]);
    if (spec.left)
        out.pad(' ', fill);
}

void putText(Sink &out, const Spec &spec, const char *s, long length)
{
    long fill = spec.width > length ? spec.width - length : 0;
    if (!spec.left)
        out.pad(' ', fill);
    out.put(s, size_t(length));
    if (spec.left)
        out.pad(' ', fill);
}

void putString(Sink &out, const Spec &spec, const char *s)
{
    // The notice ignores the precision, so "%.2s" still shows it whole; the width applies as
    // usual.
    if ((unsigned long)s < kLowestValidPointer) {
        putText(out, spec, "<NULL>", 6);
        return;
    }
    long length = 0;
    // The precision is tested before the byte is read, so "%.4s" works on four characters with no
    // NUL behind them.
    while ((spec.precision < 0 || length < spec.precision) && s[length])
        ++length;
    putText(out, spec, s, length);
}

// The precision, or else the width, is a number of bytes here, not of columns.
void putDump(Sink &out, const Spec &spec, const unsigned char *p)
{
    if ((unsigned long)p < kLowestValidPointer) {
        out.put("<NULL>", 6);
        return;
    }
    long count = spec.precision >= 0 ? spec.precision : spec.width >= 0 ? spec.width : 4;
    // The full() test also stops reading memory whose text would be dropped.
    for (long i = 0; i < count && !out.full(); ++i) {
        if (i)
            out.put(' ');
        out.put(kLowerDigits[p[i] >> 4]);
        out.put(kLowerDigits[p[i] & 15]);
    }
}

}  // namespace

size_t formatV(char *buffer, size_t size, const char *format, va_list args)
{
    Sink out(buffer, size);
    const char *f = format;
    while (*f) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        ++f;
        if (*f == '%') {
            out.put(*f++);
            continue;
        }

        Spec spec;
        // Flags may come in any order and repeat. Leading zeros are used up here, so a width in
        // digits starts with 1 to 9.
        for (;; ++f) {
            if (*f == '-')
                spec.left = true;
            else if (*f == '+')
                spec.plus = true;
            else if (*f == ' ')
                spec.blank = true;
            else if (*f == '#')
                spec.alternate = true;
            else if (*f == '0')
                spec.zero = true;
            else
                break;
        }
        if (*f == '*') {
            ++f;
            long w = va_arg(args, int);
            // A negative "*" width means left-aligned with its absolute value. Comparing before
            // negating avoids overflow on the lowest int.
            if (w < 0) {
                spec.left = true;
                w = w < -kLargestWidth ? kLargestWidth : -w;
            }
            spec.width = w > kLargestWidth ? kLargestWidth : w;
        } else if (*f >= '0' && *f <= '9') {
            spec.width = readNumber(f);
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                long p = va_arg(args, int);
                spec.precision = p < 0 ? -1 : p > kLargestWidth ? kLargestWidth : p;
            } else {
                spec.precision = readNumber(f);
            }
        }
        // Sizes only choose how much va_arg takes, which must match what the caller passed.
        // Nothing is narrowed: "%hhx" of 0x1ff prints "1ff".
        switch (*f) {
        case 'h':
            f += f[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            if (f[1] == 'l') {
                spec.wide = true;
                f += 2;
            } else {
                ++f;
            }
            break;
        case 'L':
        case 'j':
            spec.wide = true;
            ++f;
            break;
        case 'H':
        case 't':
        case 'z':
            ++f;
            break;
        default:
            break;
        }

        char conversion = *f;
        // The format ended inside a conversion; stopping here keeps f from stepping over the NUL.
        if (!conversion)
            break;
        ++f;
        switch (conversion) {
        case 'd':
        case 'i': {
            long long v = spec.wide ? va_arg(args, long long) : va_arg(args, int);
            // Negating as unsigned also gives the right magnitude for the lowest long long, where
            // -v would overflow.
            unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
            putInteger(out, spec, magnitude, v < 0, 10, false, false);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v = spec.wide ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            spec.plus = spec.blank = false;
            unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
            putInteger(out, spec, v, false, base, conversion == 'X', false);
            break;
        }
        case 'p': {
            unsigned long v = (unsigned long)va_arg(args, void *);
            spec.plus = spec.blank = false;
            // With the default width of 10 the zero fill makes eight digits behind the prefix:
            // 0x1234 prints as "0x00001234".
            spec.alternate = spec.zero = true;
            if (spec.width < 0)
                spec.width = 10;
            putInteger(out, spec, v, false, 16, false, true);
            break;
        }
        case 'c': {
            char c = char(va_arg(args, int));
            putText(out, spec, &c, 1);
            break;
        }
        case 's':
            putString(out, spec, va_arg(args, const char *));
            break;
        case 'Z':
            // "%Z" is followed by one character of any kind and then "d".
            if (*f)
                ++f;
            // Without the "d" the dump is still made, and the character found here is printed as
            // ordinary text.
            if (*f == 'd')
                ++f;
            putDump(out, spec, va_arg(args, const unsigned char *));
            break;
        default:
            // Unknown conversions are consumed and print nothing.
            break;
        }
    }
    return out.finish(size);
}

}  // namespace corvx0::log
