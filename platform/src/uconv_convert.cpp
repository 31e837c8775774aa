// Conversions over a conversion object: UniUconvToUcs (code page to UCS-2)
// and UniUconvFromUcs (UCS-2 to code page). Both go character by character
// and stop at the first character they cannot finish, so the pointers and
// counts always end on a character boundary, past exactly what was
// converted:
//   ULS_BUFFERFULL       the next character does not fit the output (a full
//                        output stops the conversion before the next
//                        character is read, whatever its bytes are);
//   ULS_INVALID          the input ends inside a character (ToUcs);
//   ULS_ILLEGALSEQUENCE  the next bytes or unit are no character of the
//                        other side, and the object's options do not ask
//                        for substitution. With substitution an illegal
//                        sequence becomes U+FFFD (ToUcs) or the code page's
//                        substitution bytes (FromUcs) and counts in *subst.
// Like the object calls, both hold the thread's asynchronous events while
// they run (finding the object takes the list's lock).
#include <stdint.h>
#include <string.h>

#include "async_events.h"
#include "uconv.h"

namespace os2::uconv {

namespace {

enum class Read : uint8_t { Char, Illegal, Incomplete };

// One character read from the code page's side. For an illegal sequence,
// length is the number of bytes a substitution replaces: those that could
// still begin a character, at least one.
struct Decoded {
    Read     read;
    unsigned length;
    UniChar  u;
};

constexpr Decoded character(UniChar u, unsigned length) { return {Read::Char, length, u}; }
constexpr Decoded illegal(unsigned length) { return {Read::Illegal, length, 0}; }
constexpr Decoded incomplete() { return {Read::Incomplete, 0, 0}; }

// Whether the bytes after a first byte can belong to a character of this
// length: Read::Char when all of them can.
inline Decoded followers(const ByteTables &t, const uint8_t *p, size_t n, unsigned length)
{
    for (unsigned i = 1; i < length; ++i) {
        if (n <= i)
            return incomplete();
        if (!t.follows[p[i]])
            return illegal(i);
    }
    return character(0, length);
}

inline Decoded decodeBytes(const ByteTables &t, const uint8_t *p, size_t n)
{
    uint8_t b = p[0];
    unsigned length = t.first[b];
    if (length == 1)
        return character(t.single[b], 1);
    if (length == kNoStart)
        length = t.omitted[b] ? t.omitted[b] : 1;   // an omitted character is one illegal sequence
    Decoded d = followers(t, p, n, length);
    if (d.read != Read::Char)
        return d;
    UniChar u = t.first[b] == 2 ? t.pair[b][p[1]] : t.first[b] == 3 ? t.triple[b][p[1] << 8 | p[2]] : kNoChar;
    return u != kNoChar ? character(u, length) : illegal(length);
}

// UTF-8 in its shortest forms, without encoded surrogates. A well-formed
// four-byte character lies above the BMP and is one illegal sequence; its
// beginning at the end of the input is incomplete like any other.
inline Decoded decodeUtf8(const uint8_t *p, size_t n)
{
    uint8_t b = p[0];
    if (b < 0x80)
        return character(b, 1);
    unsigned length;
    uint32_t v;
    if (b < 0xC2)
        return illegal(1);
    if (b <= 0xDF)
        length = 2, v = b & 0x1F;
    else if (b <= 0xEF)
        length = 3, v = b & 0x0F;
    else if (b <= 0xF4)
        length = 4, v = b & 0x07;
    else
        return illegal(1);
    for (unsigned i = 1; i < length; ++i) {
        if (i >= n)
            return incomplete();
        uint8_t low = 0x80, high = 0xBF;
        if (i == 1) {
            if (b == 0xE0)
                low = 0xA0;         // overlong
            else if (b == 0xED)
                high = 0x9F;        // surrogates
            else if (b == 0xF0)
                low = 0x90;         // overlong
            else if (b == 0xF4)
                high = 0x8F;        // above U+10FFFF
        }
        if (p[i] < low || p[i] > high)
            return illegal(i);
        v = v << 6 | (p[i] & 0x3F);
    }
    return length == 4 ? illegal(4) : character(UniChar(v), length);
}

inline Decoded decodeUcs2(const uint8_t *p, size_t n, bool bigEndian)
{
    if (n < 2)
        return incomplete();
    return character(UniChar(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]), 2);
}

// One character for the code page's side; length 0 when it has none.
struct Encoded {
    unsigned length;
    uint8_t  bytes[4];
};

inline Encoded encodeBytes(const ByteTables &t, UniChar u)
{
    const uint32_t *row = t.reverse[u >> 8];
    uint32_t v = row ? row[u & 0xFF] : 0;
    return {v >> 24, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0}};
}

inline Encoded encodeUtf8(UniChar u)
{
    if (u < 0x80)
        return {1, {uint8_t(u)}};
    if (u < 0x800)
        return {2, {uint8_t(0xC0 | u >> 6), uint8_t(0x80 | (u & 0x3F))}};
    if (u >= 0xD800 && u <= 0xDFFF)
        return {0, {}};
    return {3, {uint8_t(0xE0 | u >> 12), uint8_t(0x80 | ((u >> 6) & 0x3F)), uint8_t(0x80 | (u & 0x3F))}};
}

inline Encoded encodeUcs2(UniChar u, bool bigEndian)
{
    return bigEndian ? Encoded{2, {uint8_t(u >> 8), uint8_t(u)}} : Encoded{2, {uint8_t(u), uint8_t(u >> 8)}};
}

// Where a conversion stands: what is left of the input and the output.
template <class In, class Out>
struct Run {
    In     *in;
    size_t  inLeft;
    Out    *out;
    size_t  outLeft;
    size_t  substituted;
};

template <class Decode>
int toUcs(Run<const uint8_t, UniChar> &r, bool substitute, Decode decode)
{
    while (r.inLeft) {
        if (!r.outLeft)
            return ULS_BUFFERFULL;
        Decoded d = decode(r.in, r.inLeft);
        if (d.read == Read::Incomplete)
            return ULS_INVALID;
        if (d.read == Read::Illegal && !substitute)
            return ULS_ILLEGALSEQUENCE;
        if (d.read == Read::Illegal) {
            d.u = kSubstitute;
            ++r.substituted;
        }
        *r.out++ = d.u;
        --r.outLeft;
        r.in += d.length;
        r.inLeft -= d.length;
    }
    return ULS_SUCCESS;
}

template <class Encode>
int fromUcs(Run<const UniChar, uint8_t> &r, const uconv_attribute_t &attr, Encode encode)
{
    bool substitute = attr.options & UCONV_OPTION_SUBST_FROM_UCS;
    while (r.inLeft) {
        if (!r.outLeft)
            return ULS_BUFFERFULL;
        Encoded e = encode(*r.in);
        const uint8_t *bytes = e.bytes;
        size_t length = e.length;
        if (!length) {
            if (!substitute)
                return ULS_ILLEGALSEQUENCE;
            bytes = reinterpret_cast<const uint8_t *>(attr.subchar);
            length = attr.subchar_len;
        }
        if (r.outLeft < length)
            return ULS_BUFFERFULL;
        if (!e.length)
            ++r.substituted;
        if (length == 1)
            *r.out = bytes[0];
        else
            memcpy(r.out, bytes, length);
        r.out += length;
        r.outLeft -= length;
        ++r.in;
        --r.inLeft;
    }
    return ULS_SUCCESS;
}

}  // namespace

}  // namespace os2::uconv

using namespace os2::uconv;

extern "C" {

OS2API int APIENTRY UniUconvToUcs(UconvObject uobj, void **inbuf, size_t *inbytes, UniChar **outbuf, size_t *outchars,
                                  size_t *subst)
{
    os2::PlatformCall call;
    const Object *o = liveObject(uobj);
    if (!o)
        return ULS_BADOBJECT;
    if (!inbuf || !inbytes || !outbuf || !outchars || (*inbytes && !*inbuf) || (*outchars && !*outbuf))
        return ULS_INVALID;
    Run<const uint8_t, UniChar> r{static_cast<const uint8_t *>(*inbuf), *inbytes, *outbuf, *outchars, 0};
    bool substitute = o->attr.options & UCONV_OPTION_SUBST_TO_UCS;
    int rc = ULS_SUCCESS;
    switch (o->page->scheme) {
    case Scheme::Bytes: {
        const ByteTables &t = *o->tables;
        rc = toUcs(r, substitute, [&t](const uint8_t *p, size_t n) { return decodeBytes(t, p, n); });
        break;
    }
    case Scheme::Utf8:
        rc = toUcs(r, substitute, decodeUtf8);
        break;
    case Scheme::Ucs2: {
        bool big = o->bigEndian;
        rc = toUcs(r, substitute, [big](const uint8_t *p, size_t n) { return decodeUcs2(p, n, big); });
        break;
    }
    }
    *inbuf = const_cast<uint8_t *>(r.in);
    *inbytes = r.inLeft;
    *outbuf = r.out;
    *outchars = r.outLeft;
    if (subst)
        *subst += r.substituted;
    return rc;
}

OS2API int APIENTRY UniUconvFromUcs(UconvObject uobj, UniChar **inbuf, size_t *inchars, void **outbuf, size_t *outbytes,
                                    size_t *subst)
{
    os2::PlatformCall call;
    const Object *o = liveObject(uobj);
    if (!o)
        return ULS_BADOBJECT;
    if (!inbuf || !inchars || !outbuf || !outbytes || (*inchars && !*inbuf) || (*outbytes && !*outbuf))
        return ULS_INVALID;
    Run<const UniChar, uint8_t> r{*inbuf, *inchars, static_cast<uint8_t *>(*outbuf), *outbytes, 0};
    int rc = ULS_SUCCESS;
    switch (o->page->scheme) {
    case Scheme::Bytes: {
        const ByteTables &t = *o->tables;
        rc = fromUcs(r, o->attr, [&t](UniChar u) { return encodeBytes(t, u); });
        break;
    }
    case Scheme::Utf8:
        rc = fromUcs(r, o->attr, encodeUtf8);
        break;
    case Scheme::Ucs2: {
        bool big = o->bigEndian;
        rc = fromUcs(r, o->attr, [big](UniChar u) { return encodeUcs2(u, big); });
        break;
    }
    }
    *inbuf = const_cast<UniChar *>(r.in);
    *inchars = r.inLeft;
    *outbuf = r.out;
    *outbytes = r.outLeft;
    if (subst)
        *subst += r.substituted;
    return rc;
}

}  // extern "C"
