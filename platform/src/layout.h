// Fixed places in the address space and the descriptor table of every
// process of the platform.
#pragma once

#include <stdint.h>

namespace os2 {

// Address-space arenas (see docs/architecture.md).
constexpr uintptr_t kLowArenaBase        = 0x00010000;   // private, below the executable
constexpr uintptr_t kLowArenaEnd         = 0x07FE0000;   // the information segments follow
constexpr uintptr_t kSharedArenaBase     = 0x10000000;   // same addresses in every process
constexpr uintptr_t kSharedArenaEnd      = 0x20000000;
constexpr uintptr_t kHighPrivateBase     = 0x20000000;   // private, above the 512 MB line
constexpr uintptr_t kHighSharedBase      = 0x38400000;   // shared, above the 512 MB line
constexpr uint32_t  kDefaultVirtualLimitMB = 1280;       // 0x50000000, below the host's own mappings

constexpr uintptr_t kObjectGranularity   = 0x10000;      // object bases
constexpr uintptr_t kPageSize            = 0x1000;

// The process block: the first object of the low arena. It holds the main
// thread's thread block, the PIB and the command line and environment blocks.
constexpr uintptr_t kProcessBlockAddress = kLowArenaBase;
constexpr uintptr_t kPibOffset           = 0x0C00;
constexpr uintptr_t kBlocksOffset        = 0x1000;       // command line, then environment

// The information segments, at the top of the low arena; their selectors
// are exported as absolute symbols (infoseg_selectors.s).
constexpr uintptr_t kGlobalInfoAddress   = 0x07FE0000;
constexpr uintptr_t kLocalInfoAddress    = 0x07FF0000;

// Inside the platform the segments are reached by address: the selector
// symbols are absolute, and references to them from their own module are
// not safe to take through the linker.
#define OS2_PLATFORM_GIS (reinterpret_cast<PGINFOSEG>(os2::kGlobalInfoAddress))
#define OS2_PLATFORM_LIS (reinterpret_cast<PLINFOSEG>(os2::kLocalInfoAddress))

// The TIB selector: GDT thread-local entry 13, requested explicitly so that
// the exported DosTIB value is a link-time constant.
constexpr int       kTibGdtEntry         = 13;
constexpr uint16_t  kTibSelector         = (kTibGdtEntry << 3) | 3;

// Descriptors of the platform itself sit above the range programs use:
// programs get up to 10240 handles, the platform's own (fixed ones first,
// then the companions of file locks) follow. The host must allow
// kFdLimit descriptors.
constexpr int kPlatformFdBase   = 10240;
constexpr int kFdLimit          = kPlatformFdBase + 4096;  // 14336
constexpr int kPrivateFdFirst   = kPlatformFdBase + 64;    // descriptors the platform opens as it goes
constexpr int kExeImageFd       = kPlatformFdBase;       // the program image a child was started from
constexpr int kStartBlockFd     = kPlatformFdBase + 1;   // the start block of a child (side channel)
constexpr int kInstanceFd       = kPlatformFdBase + 8;   // the machine instance, held for the process's life
constexpr int kKeyboardFd       = kPlatformFdBase + 16;  // the controlling terminal, when opened for the keyboard
// The open-file limit a process needs for the highest of them.
constexpr int kPlatformFdsNeeded = kKeyboardFd + 1;

// The module handle of the executable (pib_hmte).
constexpr uint32_t kExecutableModuleHandle = 1;

}  // namespace os2
