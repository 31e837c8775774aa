// The conversion objects of UCONV: the code pages they know, the tables
// that the byte code pages convert by, and the object record.
#pragma once

#include <os2/unicode.h>
#include <stddef.h>
#include <stdint.h>

namespace os2::uconv {

// How a code page's bytes are read.
enum class Scheme : uint8_t {
    Bytes,      // one to three bytes per character, by tables built from the host's converter
    Utf8,       // IBM-1208: UTF-8 restricted to the BMP, converted here
    Ucs2,       // IBM-1200: UCS-2 units without a byte-order mark, converted here
};

struct CodePage {
    ULONG       number;         // 850
    const char *name;           // "IBM-850"
    const char *hostName;       // the host converter of the Bytes scheme, "IBM850"
    USHORT      esid;           // ESID_ value
    uint8_t     minLength;      // bytes of the shortest character
    uint8_t     maxLength;      // bytes of the longest character
    Scheme      scheme;
    uint8_t     tripleLead;     // the byte that starts three-byte characters (EUC-JP's 0x8F), or 0
    // A byte that starts characters this system leaves out, and their
    // length (EUC-TW's four-byte 0x8E forms): such a character is one
    // illegal sequence.
    uint8_t     omittedLead;
    uint8_t     omittedLength;
};

// The code page of a number, null for an unknown one.
const CodePage *codePageByNumber(ULONG number);
// The code page of a name, which matches without regard to case; an
// "@endian=big" or "@endian=little" modifier is taken for IBM-1200 only.
// Null for an unknown name or modifier.
const CodePage *codePageByName(const char *name, bool *bigEndian);
// The process code page (the instance's OS2_CODEPAGE when the table knows
// it, else 850).
const CodePage &processCodePage();

constexpr UniChar kNoChar = 0xFFFF;        // "no character" in the tables
constexpr UniChar kSubstitute = 0xFFFD;    // what ToUcs writes for an illegal sequence
constexpr uint8_t kSubstituteByte = 0x3F;  // what FromUcs writes for a character a byte code page lacks
constexpr uint8_t kNoStart = 0xFF;         // first-byte entry of a byte that starts no character

// The tables of a byte code page, built once per process from the host's
// converter and never changed afterwards.
struct ByteTables {
    uint8_t        first[256];      // length of the character each byte starts, kNoStart for none
    uint8_t        omitted[256];    // for a byte that starts an omitted character: its length, else 0
    bool           follows[256];    // the byte occurs after the first byte of some character
    UniChar        single[256];     // the character of each one-byte character
    const UniChar *pair[256];       // for a two-byte lead: the character by second byte
    const UniChar *triple[256];     // for a three-byte lead: the character by second byte << 8 | third
    // UCS-2 to bytes: reverse[u >> 8][u & 0xFF] holds the bytes, first
    // byte lowest, and their count in the top byte; 0 for none.
    const uint32_t *reverse[256];
};

// The tables of a code page of the Bytes scheme; null when the host cannot
// convert it or memory ran out.
const ByteTables *byteTables(const CodePage &page);

// The first-byte table of any code page.
void firstByteTable(const CodePage &page, const ByteTables *tables, uint8_t first[256]);

// A conversion object.
struct Object {
    uint32_t           magic;
    const CodePage    *page;
    const ByteTables  *tables;      // for the Bytes scheme
    bool               bigEndian;   // for the Ucs2 scheme
    uconv_attribute_t  attr;        // options, state and converttype are the caller's
    Object            *next;        // in the list of live objects
};

// The live object behind a handle, null for anything else (null included);
// never reads through a pointer that is not a live object.
Object *liveObject(UconvObject uobj);

}  // namespace os2::uconv
