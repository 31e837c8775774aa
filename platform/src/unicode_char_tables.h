// The character data of the Unicode API: one value per UCS-2 character for
// each property, in two-level tables that keep each distinct block once.
//
// A property's table is an index of block numbers, kXIndex (one per
// kBlockSize characters), and its distinct blocks, kXBlocks; the value for
// character c is kXBlocks[kXIndex[c >> kBlockShift]][c % kBlockSize]: two
// loads. The data is generated from Python's unicodedata by
// platform/tools/gen_unicode_tables.py into unicode_char_tables.cpp; the
// rules that turn Unicode properties into these values are written there.
//
//   kType       index into kCharTypes; 0 for an unassigned code point
//   kNumeric    index into kNumericValues, whose entry 0 is -1 (no value)
//   kUpper      simple upper-case map as a delta: upper = c + delta (mod 2^16)
//   kLower      simple lower-case map, likewise
//   kPrimary    primary collation weight as a delta, likewise
//   kSecondary  secondary collation weight
//   kTertiary   tertiary collation weight
//
// The collation weights are those of the national locales. Every weight is
// at least kFirstWeight, so a key can separate its levels with
// kLevelSeparator and end with 0. The primary weight orders, from low to
// high: controls, spaces, punctuation, symbols, combining marks, digits (by
// value), other numbers (by value), letters (by their base letter without
// case or accents, in code point order of the lower-case base), then
// private-use, surrogate and unassigned code points. The secondary weight is
// kFirstWeight for a character without accents and grows with the accents
// (marks of the canonical decomposition, or a feature such as the stroke of
// ø). The tertiary weight orders the characters that share the first two:
// lower case first, then upper case, then title case, each in code point
// order; no two characters share all three weights.
#ifndef OS2_PLATFORM_UNICODE_CHAR_TABLES_H
#define OS2_PLATFORM_UNICODE_CHAR_TABLES_H

#include <os2/unicode.h>
#include <stdint.h>

namespace os2::unicode::tables {

constexpr unsigned kBlockShift = 7;
constexpr unsigned kBlockSize = 1u << kBlockShift;

// The distinct character types; entry 0 is unused.
extern const UniCType kCharTypes[];
// The distinct numeric values; entry 0 is -1.
extern const int32_t kNumericValues[];

#define OS2_UNICODE_TABLE(name, type)          \
    extern const uint16_t name##Index[];       \
    extern const type name##Blocks[][kBlockSize];
OS2_UNICODE_TABLE(kType, uint8_t)
OS2_UNICODE_TABLE(kNumeric, uint8_t)
OS2_UNICODE_TABLE(kUpper, uint16_t)
OS2_UNICODE_TABLE(kLower, uint16_t)
OS2_UNICODE_TABLE(kPrimary, uint16_t)
OS2_UNICODE_TABLE(kSecondary, uint8_t)
OS2_UNICODE_TABLE(kTertiary, uint8_t)
#undef OS2_UNICODE_TABLE

template <typename T>
inline T lookup(const uint16_t *index, const T (*blocks)[kBlockSize], UniChar c)
{
    return blocks[index[c >> kBlockShift]][c & (kBlockSize - 1)];
}

// The type record of c, null for an unassigned code point.
inline const UniCType *charType(UniChar c)
{
    unsigned i = lookup(kTypeIndex, kTypeBlocks, c);
    return i ? &kCharTypes[i] : nullptr;
}
inline int numericValue(UniChar c) { return kNumericValues[lookup(kNumericIndex, kNumericBlocks, c)]; }
inline UniChar upperCase(UniChar c) { return UniChar(c + lookup(kUpperIndex, kUpperBlocks, c)); }
inline UniChar lowerCase(UniChar c) { return UniChar(c + lookup(kLowerIndex, kLowerBlocks, c)); }
inline UniChar primaryWeight(UniChar c) { return UniChar(c + lookup(kPrimaryIndex, kPrimaryBlocks, c)); }
inline UniChar secondaryWeight(UniChar c) { return lookup(kSecondaryIndex, kSecondaryBlocks, c); }
inline UniChar tertiaryWeight(UniChar c) { return lookup(kTertiaryIndex, kTertiaryBlocks, c); }

constexpr UniChar kLevelSeparator = 1;
constexpr UniChar kFirstWeight = 2;

}  // namespace os2::unicode::tables

#endif
