// The executable format: an "MZ" header whose word at 0x3C gives the
// offset of the ELF image inside the same file. Programs linked with the
// runtime's start-up object carry the library-aware signature at offset 64
// and a version digit at offset 104.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace os2 {

constexpr size_t   kExeHeaderSize     = 128;
constexpr size_t   kExeElfOffsetField = 0x3C;
constexpr size_t   kExeSignatureAt    = 64;
constexpr size_t   kExeVersionAt      = 104;
constexpr char     kExeSignature[]    = "OS/2 executable module built for Quarn v";
constexpr char     kExeVersionDigit   = '1';
static_assert(sizeof(kExeSignature) - 1 == 40, "the signature is 40 bytes");

// Fills a header for an image of elfSize bytes placed right after it.
void buildExeHeader(unsigned char (&header)[kExeHeaderSize], size_t elfSize, bool libraryAware);

enum class ExeKind { NotProgram, BadFormat, Wrapped, PlainElf };

struct ExeInfo {
    ExeKind  kind;
    uint32_t elfOffset;
    bool     libraryAware;
};

// Classifies the first bytes of a file (at least what was readable).
ExeInfo classifyExe(const unsigned char *head, size_t cb, uint64_t fileSize);

}  // namespace os2
