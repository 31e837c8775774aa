#!/usr/bin/env python3
"""Writes platform/src/unicode_char_tables.cpp: the character data of the
Unicode API for the whole BMP, from Python's unicodedata.

    python3 platform/tools/gen_unicode_tables.py [output.cpp]

The build does not run this script; its output is committed. The layout of
the tables is described in platform/src/unicode_char_tables.h.

What is derived here:
  * the type of each character (UniCType: itype bits and the ideograph,
    non-spacing and full-width bits of extend), from its general category,
    its East Asian width and the POSIX-like rules below;
  * the numeric value of digits and numbers (an int, or none);
  * the simple upper-case and lower-case maps;
  * the collation elements of the national locales: a primary weight (the
    base letter, without case or accents), a secondary one (the accents)
    and a tertiary one (case, then other variants).
"""

import ctypes
import ctypes.util
import os
import re
import sys
import unicodedata as ud

BMP = 0x10000
BLOCK_SHIFT = 7
BLOCK = 1 << BLOCK_SHIFT

# <os2/unicode.h>
CT_UPPER, CT_LOWER, CT_DIGIT, CT_SPACE = 0x0001, 0x0002, 0x0004, 0x0008
CT_PUNCT, CT_CNTRL, CT_BLANK, CT_XDIGIT = 0x0010, 0x0020, 0x0040, 0x0080
CT_ALPHA, CT_ALNUM, CT_GRAPH, CT_PRINT = 0x0100, 0x0200, 0x0400, 0x0800
CT_NUMBER, CT_SYMBOL, CT_ASCII = 0x1000, 0x2000, 0x8000
C3_NONSPACING, C3_FULLWIDTH, C3_IDEOGRAPH = 0x0001, 0x0080, 0x0100

NO_BREAK_SPACES = {0x00A0, 0x2007, 0x202F}
# The Ideographic property in the BMP (PropList.txt).
IDEOGRAPHIC = [(0x3006, 0x3007), (0x3021, 0x3029), (0x3038, 0x303A), (0x3400, 0x4DBF),
               (0x4E00, 0x9FFF), (0xF900, 0xFA6D), (0xFA70, 0xFAD9)]
HEX_LETTERS = {c: 10 + i for i, s in enumerate("abcdef") for c in (ord(s), ord(s.upper()))}


def category(c):
    return ud.category(chr(c))


def assigned(c):
    return category(c) != "Cn"


def ideographic(c):
    return any(lo <= c <= hi for lo, hi in IDEOGRAPHIC)


# ---- Character types --------------------------------------------------------

def itype(c):
    """The CT_ bits of an assigned character.

    Letters are alpha; so are the decimal digits of other scripts, which are
    not CT_DIGIT (that is '0'-'9' only) but must still count as alnum, which
    the library tests as alpha or digit. Title-case letters (Dz with caron)
    are neither upper nor lower. Surrogate halves are no characters and get
    no bits; private-use characters are printable characters whose meaning
    only their users know. The no-break spaces are not spaces: they hold
    words together, and count as punctuation symbols."""
    cat = category(c)
    if cat == "Cs":
        return 0
    bits = CT_ASCII if c < 0x80 else 0
    if c in NO_BREAK_SPACES:
        return bits | CT_PUNCT | CT_SYMBOL | CT_GRAPH | CT_PRINT
    if cat == "Cc" or cat in ("Zl", "Zp"):
        bits |= CT_CNTRL
        if 0x09 <= c <= 0x0D or c == 0x85 or cat in ("Zl", "Zp"):
            bits |= CT_SPACE
        if c == 0x09:
            bits |= CT_BLANK
        return bits
    if cat == "Zs":
        return bits | CT_SPACE | CT_BLANK | CT_PRINT
    bits |= CT_GRAPH | CT_PRINT
    if cat[0] == "L":
        bits |= CT_ALPHA | CT_ALNUM
        if cat == "Lu":
            bits |= CT_UPPER
        elif cat == "Ll":
            bits |= CT_LOWER
    if cat == "Nd":
        bits |= CT_ALNUM | (CT_DIGIT if 0x30 <= c <= 0x39 else CT_ALPHA)
    if cat[0] == "N":
        bits |= CT_NUMBER
    if cat[0] == "S":
        bits |= CT_SYMBOL
    if 0x30 <= c <= 0x39 or c in HEX_LETTERS:
        bits |= CT_XDIGIT
    if not bits & CT_ALNUM:
        bits |= CT_PUNCT
    return bits


# The format characters that are shown: the soft hyphen and the prepended
# concatenation marks of the BMP (PropList.txt).
VISIBLE_FORMATS = {0x00AD, 0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F,
                   0x0890, 0x0891, 0x08E2}


def extend(c):
    """The C3_ bits: ideographs; characters that take no column of their own
    (enclosing and non-spacing marks, and format characters other than the
    visible ones); characters that take two (East Asian width W or F)."""
    cat = category(c)
    bits = C3_IDEOGRAPH if ideographic(c) else 0
    if cat in ("Mn", "Me") or (cat == "Cf" and c not in VISIBLE_FORMATS):
        bits |= C3_NONSPACING
    elif ud.east_asian_width(chr(c)) in ("W", "F"):
        bits |= C3_FULLWIDTH
    return bits


def char_type(c):
    """(itype, extend), or None for an unassigned code point."""
    if not assigned(c):
        return None
    return itype(c), extend(c)


# ---- Numeric values ---------------------------------------------------------

def numeric_value(c):
    """The integer value of a character, or None. The hex-digit letters give
    10 to 15 in both cases, as the digit values of the C locale do. Values
    that are no integer (1/2) or do not fit an int (10^12) give none."""
    if c in HEX_LETTERS:
        return HEX_LETTERS[c]
    if 0xD800 <= c < 0xE000:
        return None
    v = ud.numeric(chr(c), None)
    if v is None or v != int(v) or not -2**31 <= v < 2**31:
        return None
    return int(v)


# ---- Case maps ----------------------------------------------------------------

def simple_upper(c):
    """The simple upper-case map. Where the full map expands (ß to SS) the
    simple map is the title case when that is one other character (ᾳ to ᾼ),
    else the character itself."""
    if 0xD800 <= c < 0xE000:
        return c
    s = chr(c)
    u = s.upper()
    if len(u) == 1:
        return ord(u)
    t = s.title()
    if category(c) == "Ll" and len(t) == 1 and t != s:
        return ord(t)
    return c


def simple_lower(c):
    """The simple lower-case map. The one full map that expands, İ to i and a
    dot above, has i as its simple map."""
    if 0xD800 <= c < 0xE000:
        return c
    lo = chr(c).lower()
    if len(lo) == 1:
        return ord(lo)
    assert c == 0x0130, hex(c)
    return 0x0069


# ---- Collation ----------------------------------------------------------------
#
# Each character has one collation element of three weights. The primary
# weight orders groups, then within a group by the base letter, ignoring
# case and accents; the secondary weight orders the accents; the tertiary one
# orders case (lower first) and the remaining variants of a character that
# share the first two weights, so that no two characters share all three.
# Weights start at 2: a key holds 1 between its levels and 0 only at its end.

FIRST_WEIGHT = 2

GROUP_CONTROL, GROUP_SPACE, GROUP_PUNCT, GROUP_SYMBOL, GROUP_MARK = range(5)
GROUP_DIGIT, GROUP_NUMBER, GROUP_LETTER, GROUP_OTHER = range(5, 9)

# "LATIN SMALL LETTER O WITH STROKE": the letter and its feature.
WITH_NAME = re.compile(r"^((?:LATIN|GREEK|CYRILLIC) (?:SMALL|CAPITAL) LETTER [A-Z]+) WITH (.+)$")
# Letters that are written as another letter with a feature the name does not
# spell as "WITH ...".
NAMED_VARIANTS = {0x00DF: (0x0073, "SHARP")}    # ß: s


def canonical_decomposition(c):
    d = ud.decomposition(chr(c))
    if not d or d.startswith("<"):
        return None
    return [int(x, 16) for x in d.split()]


def base_and_marks(c, memo={}):
    """The base character of c and the tuple of what sets it apart: its
    combining marks by canonical decomposition, or the feature its name
    gives ("O WITH STROKE" is o with a stroke), else those of its lower
    case."""
    if c in memo:
        return memo[c]
    result = (c, ())
    d = canonical_decomposition(c)
    if d:
        base, marks = base_and_marks(d[0])
        result = (base, marks + tuple((0, m, "") for m in d[1:]))
    elif c in NAMED_VARIANTS:
        base, feature = NAMED_VARIANTS[c]
        result = (base, ((1, 0, feature),))
    elif category(c)[0] == "L":
        m = WITH_NAME.match(ud.name(chr(c), ""))
        if m and "LETTER" not in m.group(2):
            try:
                plain = ord(ud.lookup(m.group(1)))
            except KeyError:
                plain = None
            if plain is not None and plain != c:
                base, marks = base_and_marks(plain)
                result = (base, marks + ((1, 0, m.group(2)),))
    if result == (c, ()) and simple_lower(c) != c:
        # A capital that is nothing but the capital of its small letter
        # (the title case Dz with caron is dz with caron).
        result = base_and_marks(simple_lower(c))
    memo[c] = result
    return result


def group(c):
    cat = category(c)
    if cat in ("Cc", "Cf"):
        return GROUP_CONTROL
    if cat[0] == "Z":
        return GROUP_SPACE
    if cat[0] == "P":
        return GROUP_PUNCT
    if cat[0] == "S":
        return GROUP_SYMBOL
    if cat[0] == "M":
        return GROUP_MARK
    if cat == "Nd":
        return GROUP_DIGIT
    if cat[0] == "N":
        return GROUP_NUMBER
    if cat[0] == "L":
        return GROUP_LETTER
    return GROUP_OTHER


def primary_class(c):
    """What decides the primary weight: the group and, in it, the order."""
    base, _ = base_and_marks(c)
    g = group(base)
    if g in (GROUP_DIGIT, GROUP_NUMBER):
        v = ud.numeric(chr(base), None)
        return (g, float("inf") if v is None else v, base)
    return (g, 0, base)


def case_rank(c):
    cat = category(c)
    return {"Lu": 1, "Lt": 2}.get(cat, 0)


def collation_elements():
    chars = range(1, BMP)
    classes = {c: primary_class(c) for c in chars}
    primary_of = {k: FIRST_WEIGHT + i for i, k in enumerate(sorted(set(classes.values())))}
    mark_sets = {c: base_and_marks(c)[1] for c in chars}
    secondary_of = {k: FIRST_WEIGHT + i for i, k in enumerate(sorted(set(mark_sets.values()), key=lambda m: (len(m), m)))}
    elements = [(0, 0, 0)] * BMP
    groups = {}
    for c in chars:
        p, s = primary_of[classes[c]], secondary_of[mark_sets[c]]
        groups.setdefault((p, s), []).append(c)
    for (p, s), members in groups.items():
        for i, c in enumerate(sorted(members, key=lambda c: (case_rank(c), c))):
            elements[c] = (p, s, FIRST_WEIGHT + i)
    assert max(primary_of.values()) <= 0xFFFF
    assert max(secondary_of.values()) <= 0xFF
    assert max(e[2] for e in elements) <= 0xFF
    return elements


# ---- Two-level tables ---------------------------------------------------------

def two_level(values):
    """Splits values into blocks of BLOCK entries and keeps each distinct
    block once: (index of each block, distinct blocks)."""
    blocks, index, seen = [], [], {}
    for b in range(0, BMP, BLOCK):
        block = tuple(values[b:b + BLOCK])
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
        index.append(seen[block])
    return index, blocks


def c_array(name, ctype, values, per_line, fmt):
    lines = [f"const {ctype} {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def table(name, ctype, values, width):
    """The two-level table of values, whose C type is width bytes wide, and
    its size in bytes."""
    index, blocks = two_level(values)
    hexdigits = 2 * width
    fmt = lambda v: f"0x{v:0{hexdigits}X}"
    out = [c_array(f"{name}Index", "uint16_t", index, 16, lambda v: str(v))]
    out.append(f"const {ctype} {name}Blocks[{len(blocks)}][kBlockSize] = {{")
    for block in blocks:
        out.append("    {")
        per_line = 16 if hexdigits <= 2 else 12
        for i in range(0, BLOCK, per_line):
            out.append("        " + ", ".join(fmt(v) for v in block[i:i + per_line]) + ",")
        out.append("    },")
    out.append("};")
    return "\n".join(out), 2 * len(index) + width * BLOCK * len(blocks)


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "unicode_char_tables.cpp"))

    types = [char_type(c) for c in range(BMP)]
    distinct_types = sorted({t for t in types if t is not None})
    type_index = [0 if t is None else 1 + distinct_types.index(t) for t in types]
    assert len(distinct_types) < 256

    numerics = [numeric_value(c) for c in range(BMP)]
    distinct_numerics = sorted({v for v in numerics if v is not None})
    numeric_index = [0 if v is None else 1 + distinct_numerics.index(v) for v in numerics]
    assert len(distinct_numerics) < 256

    upper = [(simple_upper(c) - c) & 0xFFFF for c in range(BMP)]
    lower = [(simple_lower(c) - c) & 0xFFFF for c in range(BMP)]

    elements = collation_elements()
    primary = [(e[0] - c) & 0xFFFF for c, e in enumerate(elements)]
    secondary = [e[1] for e in elements]
    tertiary = [e[2] for e in elements]

    parts, total, sizes = [], 0, []
    for name, ctype, values in (
            ("kType", "uint8_t", type_index),
            ("kNumeric", "uint8_t", numeric_index),
            ("kUpper", "uint16_t", upper),
            ("kLower", "uint16_t", lower),
            ("kPrimary", "uint16_t", primary),
            ("kSecondary", "uint8_t", secondary),
            ("kTertiary", "uint8_t", tertiary)):
        text, size = table(name, ctype, values, 1 if ctype == "uint8_t" else 2)
        parts.append(text)
        total += size
        sizes.append(f"{name} {size // 1024} KiB")

    types_text = ["const UniCType kCharTypes[%d] = {" % (1 + len(distinct_types)),
                  "    {0, 0, 0, 0, 0},    // unused: index 0 is \"unassigned\""]
    types_text += [f"    {{0x{i:04X}, 0, 0, 0x{e:04X}, 0}}," for i, e in distinct_types]
    types_text.append("};")
    numerics_text = c_array("kNumericValues", "int32_t", [-1] + distinct_numerics, 10, str)

    with open(out_path, "w") as f:
        f.write(f"""\
// The character data of the Unicode API for U+0000 to U+FFFF (Unicode
// {ud.unidata_version}). Generated by platform/tools/gen_unicode_tables.py; do not
// edit. The layout is described in unicode_char_tables.h.
#include "unicode_char_tables.h"

namespace os2::unicode::tables {{

static_assert(kBlockShift == {BLOCK_SHIFT} && kFirstWeight == {FIRST_WEIGHT},
              "the tables were generated for this layout");

{chr(10).join(types_text)}

{numerics_text}

{(chr(10) * 2).join(parts)}

}}  // namespace os2::unicode::tables
""")
    total += 8 * (1 + len(distinct_types)) + 4 * (1 + len(distinct_numerics))
    print(f"{out_path}: {len(distinct_types)} types, {len(distinct_numerics)} numeric values, "
          f"about {total // 1024} KiB of tables ({', '.join(sizes)})")
    sanity_check(types, upper, lower)


def sanity_check(types, upper, lower):
    """Prints how the classes and case maps differ from the host's C.UTF-8
    isw* and tow* functions. Only a hint for whoever changes the rules: the
    host's library is no authority on this system's classes."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.setlocale.restype = ctypes.c_char_p
    if not libc.setlocale(6, b"C.UTF-8"):       # LC_ALL
        print("sanity check skipped: no C.UTF-8 locale")
        return
    checks = [("alpha", CT_ALPHA, libc.iswalpha), ("upper", CT_UPPER, libc.iswupper),
              ("lower", CT_LOWER, libc.iswlower), ("space", CT_SPACE, libc.iswspace),
              ("punct", CT_PUNCT, libc.iswpunct), ("print", CT_PRINT, libc.iswprint)]
    for name, bit, fn in checks:
        differ = sum(1 for c in range(BMP) if not 0xD800 <= c < 0xE000 and
                     bool((types[c] or (0, 0))[0] & bit) != bool(fn(c)))
        print(f"  {name}: {differ} characters differ from the host's C.UTF-8")
    for name, deltas, fn in (("upper", upper, libc.towupper), ("lower", lower, libc.towlower)):
        differ = sum(1 for c in range(BMP) if not 0xD800 <= c < 0xE000 and
                     (c + deltas[c]) & 0xFFFF != fn(c))
        print(f"  to{name}: {differ} characters differ from the host's C.UTF-8")


if __name__ == "__main__":
    main()
