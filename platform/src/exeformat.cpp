/*
 * Builds and recognises the "MZ" wrapper placed before an ELF image. The builder writes the fields
 * the classifier later reads back: the image offset at 0x3C and, for library-aware programs, the
 * signature and version digit. The classifier works only from the bytes it is given plus the file
 * size, and reads each field after checking that enough bytes are there.
 */
#include "exeformat.h"

#include <string.h>

namespace os2 {

namespace {

constexpr unsigned char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

void put16(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

uint32_t get32(const unsigned char *p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

void buildExeHeader(unsigned char (&h)[kExeHeaderSize], size_t elfSize, bool libraryAware)
{
    memset(h, 0, sizeof(h));
    h[0] = 'M';
    h[1] = 'Z';
    const size_t total = kExeHeaderSize + elfSize;
    // For elfSize 1000 the total is 1128: 3 pages, the last holding 104 bytes.
    put16(h + 2, total % 512);                    // bytes in the last page
    put16(h + 4, (total + 511) / 512);            // pages
    put16(h + 8, kExeHeaderSize / 16);            // header paragraphs
    put16(h + 0x18, 0x40);                        // relocation table offset: a new-style header
    // 128 fits one byte; the memset left the offset's upper three bytes zero.
    h[kExeElfOffsetField + 0] = static_cast<unsigned char>(kExeHeaderSize);
    if (libraryAware) {
        memcpy(h + kExeSignatureAt, kExeSignature, sizeof(kExeSignature) - 1);
        h[kExeVersionAt] = kExeVersionDigit;
    }
}

ExeInfo classifyExe(const unsigned char *head, size_t cb, uint64_t fileSize)
{
    ExeInfo info{ExeKind::NotProgram, 0, false};
    if (cb >= 4 && memcmp(head, kElfMagic, 4) == 0) {
        info.kind = ExeKind::PlainElf;
        return info;
    }
    if (cb < 2 || head[0] != 'M' || head[1] != 'Z')
        return info;
    // Set early, so each return below reports a damaged header.
    info.kind = ExeKind::BadFormat;
    if (cb < kExeElfOffsetField + 4)
        return info;
    uint32_t off = get32(head + kExeElfOffsetField);
    // The offset must lie past its own field; 4ull widens the sum so it cannot wrap.
    if (off < kExeElfOffsetField + 4 || off + 4ull > fileSize)
        return info;
    info.elfOffset = off;
    info.libraryAware = cb >= kExeHeaderSize &&
                        memcmp(head + kExeSignatureAt, kExeSignature, sizeof(kExeSignature) - 1) == 0 &&
                        head[kExeVersionAt] >= '0' && head[kExeVersionAt] <= '9';
    info.kind = ExeKind::Wrapped;  // the ELF magic at the offset is checked by the loader
    return info;
}

}  // namespace os2
