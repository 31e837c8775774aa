// 16-byte blocks for the SSE2 forms of the string and memory routines.
//
// The files of this folder are compiled for SSE2 and run only when the
// processor has it (the routines' entry points choose, by the flag that
// the library sets at start-up). They include nothing but this header, so
// that no inline function of another header is compiled here for SSE2 and
// then taken by code that runs on any processor.
//
// The forms keep their blocks in registers: callers may keep the stack
// 4-byte aligned only, so a block spilled to the stack with an aligned
// move would fault (split a routine, as alikeRun is, where the compiler
// runs out of registers).
//
// Reading and pages: an aligned block lies in one page, so a routine may
// load the whole aligned block that holds any byte it may read, even the
// bytes around it. An unaligned block is loaded only where every one of
// its bytes may be read, or where it stays inside the page of one that
// may (acrossPage tells).
#ifndef LIB_STR_SSE2_BLOCKS_H
#define LIB_STR_SSE2_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

// The SSE2 form of a routine: a C function the assembly entry point jumps
// to with the caller's arguments in place.
#define SSE2_FORM extern "C" __attribute__((visibility("hidden")))

namespace corvx0::sse2 {

typedef char Block __attribute__((vector_size(16), may_alias));

constexpr uintptr_t kBlock = 16;
constexpr uintptr_t kPage = 4096;

inline uintptr_t address(const void *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// The start of the aligned block that holds p.
inline const char *blockOf(const void *p)
{
    return reinterpret_cast<const char *>(address(p) & ~(kBlock - 1));
}

// Whether the 16 bytes from p run into the next page.
inline bool acrossPage(const void *p)
{
    return (address(p) & (kPage - 1)) > kPage - kBlock;
}

inline Block loadAligned(const void *p)
{
    return *static_cast<const Block *>(p);
}

inline Block load(const void *p)
{
    return __builtin_ia32_loaddqu(static_cast<const char *>(p));
}

inline void store(void *p, Block b)
{
    __builtin_ia32_storedqu(static_cast<char *>(p), b);
}

inline void storeAligned(void *p, Block b)
{
    *static_cast<Block *>(p) = b;
}

// Bit i is set when byte i of b has its top bit set (a byte of a
// comparison's result is 0xFF or 0).
inline unsigned bits(Block b)
{
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(b));
}

inline Block splat(int c)
{
    return Block{} + static_cast<char>(c);
}

inline Block same(Block a, Block b)
{
    return reinterpret_cast<Block>(a == b);
}

inline Block smaller(Block a, Block b)
{
    return __builtin_ia32_pminub128(a, b);
}

// Bit i is set when byte i of b is 0.
inline unsigned zeros(Block b)
{
    return bits(same(b, Block{}));
}

inline unsigned equal(Block a, Block b)
{
    return bits(same(a, b));
}

// A byte of 0 where a and b differ or where a is 0; elsewhere a's byte.
inline Block equalAndNotEnd(Block a, Block b)
{
    return same(a, b) & a;
}

// Bit i is set when the strings in a and b differ at byte i or end there.
inline unsigned differOrEnd(Block a, Block b)
{
    return zeros(equalAndNotEnd(a, b));
}

inline unsigned lowest(unsigned m)
{
    return static_cast<unsigned>(__builtin_ctz(m));
}

inline unsigned highest(unsigned m)
{
    return 31u - static_cast<unsigned>(__builtin_clz(m));
}

inline int byteDifference(const void *a, const void *b, size_t i)
{
    return static_cast<const unsigned char *>(a)[i] - static_cast<const unsigned char *>(b)[i];
}

inline uint32_t word(const void *p)
{
    uint32_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// Copies n bytes, 1 to 16, loading all of them before storing any.
inline void copyShort(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<char *>(dst);
    auto *s = static_cast<const char *>(src);
    if (n >= 8) {
        uint64_t head, tail;
        __builtin_memcpy(&head, s, 8);
        __builtin_memcpy(&tail, s + n - 8, 8);
        __builtin_memcpy(d, &head, 8);
        __builtin_memcpy(d + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head = word(s), tail = word(s + n - 4);
        __builtin_memcpy(d, &head, 4);
        __builtin_memcpy(d + n - 4, &tail, 4);
    } else if (n >= 2) {
        uint16_t head, tail;
        __builtin_memcpy(&head, s, 2);
        __builtin_memcpy(&tail, s + n - 2, 2);
        __builtin_memcpy(d, &head, 2);
        __builtin_memcpy(d + n - 2, &tail, 2);
    } else if (n) {
        *d = *s;
    }
}

// Stores 0 into n bytes, 0 to 16.
inline void zeroShort(void *dst, size_t n)
{
    auto *d = static_cast<char *>(dst);
    const uint64_t zero = 0;
    if (n >= 8) {
        __builtin_memcpy(d, &zero, 8);
        __builtin_memcpy(d + n - 8, &zero, 8);
    } else if (n >= 4) {
        __builtin_memcpy(d, &zero, 4);
        __builtin_memcpy(d + n - 4, &zero, 4);
    } else if (n >= 2) {
        __builtin_memcpy(d, &zero, 2);
        __builtin_memcpy(d + n - 2, &zero, 2);
    } else if (n) {
        *d = 0;
    }
}

}  // namespace corvx0::sse2

#endif
