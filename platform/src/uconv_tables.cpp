// The tables of the byte code pages, built once per process by asking the
// host's converter about every character: each byte alone, each pair after
// a byte that is no character by itself, each triple after a three-byte
// lead. Conversions then run on the tables alone, so their results do not
// depend on how the host's converter reports errors or incomplete input.
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "uconv.h"

namespace os2::uconv {

namespace {

// Asks the host's converter about one byte sequence.
class HostConverter {
public:
    HostConverter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~HostConverter()
    {
        if (ok())
            iconv_close(cd_);
    }
    HostConverter(const HostConverter &) = delete;
    HostConverter &operator=(const HostConverter &) = delete;

    bool ok() const { return cd_ != iconv_t(-1); }

    // Converts all n bytes as one reversible conversion; the bytes written
    // into out (at most cap), or -1.
    int convert(const void *in, size_t n, void *out, size_t cap)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *ip = static_cast<char *>(const_cast<void *>(in)), *op = static_cast<char *>(out);
        size_t il = n, ol = cap;
        if (iconv(cd_, &ip, &il, &op, &ol) != 0 || il != 0)
            return -1;
        return int(cap - ol);
    }

private:
    iconv_t cd_;
};

// The host converter's character for a byte sequence, kNoChar for none.
UniChar probe(HostConverter &toUcs, const uint8_t *bytes, size_t n)
{
    UniChar out[2];
    if (toUcs.convert(bytes, n, out, sizeof(out)) != int(sizeof(UniChar)))
        return kNoChar;
    UniChar u = out[0];
    return (u >= 0xD800 && u <= 0xDFFF) || u == kNoChar ? kNoChar : u;
}

// Tables under construction: every block comes from the heap and is
// released with the tables when the build fails.
struct Builder {
    ByteTables *t;
    UniChar   **pairs;          // the writable blocks behind t->pair
    UniChar   **triples;
    uint32_t  **reverse;
    UniChar    *duplicates;     // characters that more than one sequence gives
    size_t      duplicateCount, duplicateRoom;
    bool        failed;

    UniChar *block(size_t units)
    {
        auto *b = static_cast<UniChar *>(malloc(units * sizeof(UniChar)));
        if (!b) {
            failed = true;
            return nullptr;
        }
        for (size_t i = 0; i < units; ++i)
            b[i] = kNoChar;
        return b;
    }

    void noteDuplicate(UniChar u)
    {
        if (duplicateCount == duplicateRoom) {
            size_t room = duplicateRoom ? duplicateRoom * 2 : 64;
            auto *grown = static_cast<UniChar *>(realloc(duplicates, room * sizeof(UniChar)));
            if (!grown) {
                failed = true;
                return;
            }
            duplicates = grown;
            duplicateRoom = room;
        }
        duplicates[duplicateCount++] = u;
    }

    // Records the sequence of u unless an earlier sequence holds it.
    void reverseEntry(UniChar u, uint32_t bytes, unsigned length)
    {
        uint32_t *&row = reverse[u >> 8];
        if (!row) {
            row = static_cast<uint32_t *>(calloc(256, sizeof(uint32_t)));
            if (!row) {
                failed = true;
                return;
            }
            t->reverse[u >> 8] = row;
        }
        if (row[u & 0xFF])
            noteDuplicate(u);
        else
            row[u & 0xFF] = bytes | uint32_t(length) << 24;
    }

    void release()
    {
        for (int i = 0; i < 256; ++i) {
            free(pairs[i]);
            free(triples[i]);
            free(reverse[i]);
        }
        free(t);
    }
};

// The character of a sequence by the tables being built.
UniChar decoded(const ByteTables &t, uint32_t bytes, unsigned length)
{
    uint8_t b0 = bytes & 0xFF, b1 = (bytes >> 8) & 0xFF, b2 = (bytes >> 16) & 0xFF;
    if (length == 1)
        return t.first[b0] == 1 ? t.single[b0] : kNoChar;
    if (length == 2)
        return t.first[b0] == 2 ? t.pair[b0][b1] : kNoChar;
    return t.first[b0] == 3 ? t.triple[b0][b1 << 8 | b2] : kNoChar;
}

// Where several sequences give one character, converting back takes the
// one the host's converter writes for it, when that is one of them.
void settleDuplicates(Builder &b, const CodePage &page)
{
    if (!b.duplicateCount)
        return;
    HostConverter fromUcs(page.hostName, "UCS-2LE");
    if (!fromUcs.ok())
        return;
    for (size_t i = 0; i < b.duplicateCount; ++i) {
        UniChar u = b.duplicates[i];
        uint8_t out[8];
        int n = fromUcs.convert(&u, sizeof(u), out, sizeof(out));
        if (n < 1 || n > 3)
            continue;
        uint32_t bytes = 0;
        for (int k = 0; k < n; ++k)
            bytes |= uint32_t(out[k]) << (8 * k);
        if (decoded(*b.t, bytes, unsigned(n)) == u)
            b.reverse[u >> 8][u & 0xFF] = bytes | uint32_t(n) << 24;
    }
}

ByteTables *build(const CodePage &page)
{
    HostConverter toUcs("UCS-2LE", page.hostName);
    if (!toUcs.ok())
        return nullptr;
    auto *t = static_cast<ByteTables *>(calloc(1, sizeof(ByteTables)));
    UniChar *pairs[256] = {}, *triples[256] = {};
    uint32_t *reverse[256] = {};
    if (!t)
        return nullptr;
    Builder b{t, pairs, triples, reverse, nullptr, 0, 0, false};

    for (int c = 0; c < 256; ++c) {
        uint8_t seq[1] = {uint8_t(c)};
        t->single[c] = probe(toUcs, seq, 1);
        t->first[c] = t->single[c] != kNoChar ? 1 : kNoStart;
    }
    for (int c = 0; c < 256 && page.maxLength >= 2 && !b.failed; ++c) {
        if (t->first[c] == 1 || c == page.tripleLead)
            continue;
        UniChar *row = b.block(256);
        bool any = false;
        for (int d = 0; row && d < 256; ++d) {
            uint8_t seq[2] = {uint8_t(c), uint8_t(d)};
            if ((row[d] = probe(toUcs, seq, 2)) != kNoChar)
                any = t->follows[d] = true;
        }
        if (any) {
            pairs[c] = row;
            t->pair[c] = row;
            t->first[c] = 2;
        } else {
            free(row);
        }
    }
    if (page.tripleLead && page.maxLength == 3 && t->first[page.tripleLead] == kNoStart && !b.failed) {
        int lead = page.tripleLead;
        UniChar *plane = b.block(65536);
        bool any = false;
        for (int d = 0; plane && d < 256; ++d) {
            for (int e = 0; t->follows[d] && e < 256; ++e) {
                if (!t->follows[e])
                    continue;
                uint8_t seq[3] = {uint8_t(lead), uint8_t(d), uint8_t(e)};
                if ((plane[d << 8 | e] = probe(toUcs, seq, 3)) != kNoChar)
                    any = true;
            }
        }
        if (any) {
            triples[lead] = plane;
            t->triple[lead] = plane;
            t->first[lead] = 3;
        } else {
            free(plane);
        }
    }

    // Converting back, shorter sequences come first.
    for (int c = 0; c < 256 && !b.failed; ++c)
        if (t->first[c] == 1)
            b.reverseEntry(t->single[c], uint32_t(c), 1);
    for (int c = 0; c < 256 && !b.failed; ++c)
        for (int d = 0; t->first[c] == 2 && d < 256; ++d)
            if (t->pair[c][d] != kNoChar)
                b.reverseEntry(t->pair[c][d], uint32_t(c) | uint32_t(d) << 8, 2);
    for (int c = 0; c < 256 && !b.failed; ++c)
        for (int de = 0; t->first[c] == 3 && de < 65536; ++de)
            if (t->triple[c][de] != kNoChar)
                b.reverseEntry(t->triple[c][de], uint32_t(c) | uint32_t(de >> 8) << 8 | uint32_t(de & 0xFF) << 16, 3);
    if (page.omittedLead && t->first[page.omittedLead] == kNoStart)
        t->omitted[page.omittedLead] = page.omittedLength;
    if (!b.failed)
        settleDuplicates(b, page);
    free(b.duplicates);
    if (b.failed) {
        b.release();
        return nullptr;
    }
    return t;
}

// The tables built so far, by host converter (IBM-932 and IBM-943 share).
struct CacheEntry {
    const char       *hostName;
    const ByteTables *tables;
};
CacheEntry gCache[16];
pthread_mutex_t gCacheLock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

const ByteTables *byteTables(const CodePage &page)
{
    if (page.scheme != Scheme::Bytes)
        return nullptr;
    pthread_mutex_lock(&gCacheLock);
    const ByteTables *found = nullptr;
    CacheEntry *vacant = nullptr;
    for (CacheEntry &e : gCache) {
        if (e.hostName && strcmp(e.hostName, page.hostName) == 0)
            found = e.tables;
        else if (!e.hostName && !vacant)
            vacant = &e;
    }
    if (!found && vacant && (found = build(page)))
        *vacant = {page.hostName, found};
    pthread_mutex_unlock(&gCacheLock);
    return found;
}

void firstByteTable(const CodePage &page, const ByteTables *tables, uint8_t first[256])
{
    for (int c = 0; c < 256; ++c) {
        switch (page.scheme) {
        case Scheme::Bytes:
            first[c] = tables->first[c];
            break;
        case Scheme::Utf8:
            // Four-byte forms (0xF0 up) lie above the BMP; 0xC0 and 0xC1
            // start only overlong forms.
            first[c] = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : kNoStart;
            break;
        case Scheme::Ucs2:
            first[c] = 2;
            break;
        }
    }
}

}  // namespace os2::uconv
