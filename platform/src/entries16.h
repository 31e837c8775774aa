// The table of 16-bit entries: fake 16:16 far addresses and the 32-bit
// handlers behind them.
//
// An entry of a pseudo-module lives at selector kEntry16SelectorBase +
// (module index << 3), offset = its ordinal; entries made by
// os2MakeEntry16 live at kCallbackSelector, offset = their number. These
// selectors are GDT selectors of ring 3 (low bits 011), which no tiled
// pointer has (low bits 111), so no data pointer is taken for an entry.
#pragma once

#include <os2/entry16.h>
#include <stddef.h>
#include <stdint.h>

namespace os2 {

constexpr uint16_t kEntry16SelectorBase = 0xF803;   // GDT index 0x1F00, RPL 3
constexpr uint16_t kCallbackSelector    = 0xFF03;   // GDT index 0x1FE0, RPL 3

// The far address of a pseudo-module's 16-bit entry.
constexpr PTR16 entry16Address(int moduleIndex, ULONG ordinal)
{
    return (PTR16(kEntry16SelectorBase + (moduleIndex << 3)) << 16) | (ordinal & 0xFFFF);
}

// The handler behind a far address; null when it is no entry.
PFNENTRY16 entry16Handler(PTR16 fp);
// The same for the pseudo-modules' entries only (module_pseudo.cpp).
PFNENTRY16 entry16PseudoHandler(PTR16 fp);

// A far pointer argument as a flat pointer to cb bytes: null for the null
// far pointer, else the tiled address. ERROR_INVALID_ADDRESS when it is no
// tiled pointer or the record would run past its 64 KB segment.
APIRET farToFlat(PTR16 fp, size_t cb, void **out);

// Reading the argument frame of a 16-bit call.
inline uint16_t frameWord(const void *args, size_t at)
{
    const uint8_t *p = static_cast<const uint8_t *>(args) + at;
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t frameFar(const void *args, size_t at)
{
    return uint32_t(frameWord(args, at)) | (uint32_t(frameWord(args, at + 2)) << 16);
}

// The 16-bit handlers of the pseudo-modules, by ordinal table name.
ULONG APIENTRY entry16_DosSetSigHandler(const void *args, ULONG cb);
ULONG APIENTRY entry16_DosFlagProcess(const void *args, ULONG cb);
ULONG APIENTRY entry16_KbdCharIn(const void *args, ULONG cb);
ULONG APIENTRY entry16_KbdGetStatus(const void *args, ULONG cb);
ULONG APIENTRY entry16_KbdSetStatus(const void *args, ULONG cb);
ULONG APIENTRY entry16_VioGetMode(const void *args, ULONG cb);

}  // namespace os2
