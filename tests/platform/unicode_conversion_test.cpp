// Conversion objects (UCONV): the code pages by name and number, round
// trips, exact advancing on a full output and on input that ends inside a
// character, illegal sequences with and without substitution, attributes
// and first-byte tables, the process code page of the instance, and the
// entries reached through the UCONV module.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "killed_in_call.h"
#include "os2test.h"
#include "unicode_support.h"

using namespace os2test;

namespace {

// Only the pointer type changes, nothing is copied, so the literal or string behind it has to stay
// alive for as long as the result is used.
const UniChar *ucs(const char16_t *s) { return reinterpret_cast<const UniChar *>(s); }

// A UCS-2 name from an ASCII one.
std::u16string wide(const char *s) { return std::u16string(s, s + strlen(s)); }

// Owns one conversion object for the length of a scope. Creation may fail without stopping the
// test: the code stays in rc() and the caller decides, so a test that needs the object asserts
// rc() before going on.
class Uconv {
public:
    // The temporary from wide() lives until the end of the full expression, long enough for the
    // call to read the name. rc_ has no initializer and gets its value here.
    explicit Uconv(const char *name) { rc_ = UniCreateUconvObject(ucs(wide(name).c_str()), &obj_); }
    ~Uconv()
    {
        if (obj_)
            UniFreeUconvObject(obj_);
    }
    // A copy would hold the same handle and free it a second time, so copying is ruled out.
    Uconv(const Uconv &) = delete;
    Uconv &operator=(const Uconv &) = delete;

    int rc() const { return rc_; }
    UconvObject get() const { return obj_; }

    uconv_attribute_t attributes() const
    {
        uconv_attribute_t a;
        // The 0xEE filling makes a field the query left alone stand out: it reads as 0xEE bytes,
        // not as a plausible zero.
        memset(&a, 0xEE, sizeof(a));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_EQ(UniQueryUconvObject(obj_, &a, sizeof(a), nullptr, nullptr, nullptr), ULS_SUCCESS);
        return a;
    }
    std::vector<uint8_t> firstBytes() const
    {
        // 0xEE is neither the 0xFF of a byte that starts nothing nor a possible character length,
        // so an entry the call did not fill fails the range check in AttributesOfTheCodePages.
        std::vector<uint8_t> first(256, 0xEE);
        EXPECT_EQ(UniQueryUconvObject(obj_, nullptr, 0, reinterpret_cast<char *>(first.data()), nullptr, nullptr),
                  ULS_SUCCESS);
        return first;
    }
    // Reads the whole record, changes the options and writes it back, so state and conversion type
    // keep their values. A failed ASSERT leaves this function but not the test that called it.
    void setOptions(int options)
    {
        uconv_attribute_t a = attributes();
        a.options = char(options);
        ASSERT_EQ(UniSetUconvObject(obj_, &a), ULS_SUCCESS);
    }

private:
    UconvObject obj_ = nullptr;
    int rc_;
};

// What one conversion call did.
struct Result {
    int            rc;
    size_t         consumed;   // input bytes or units taken
    std::u16string units;      // ToUcs output
    std::string    bytes;      // FromUcs output
    size_t         subst;
};

// Converts once with exactly `room` units of output and checks what holds for every call, whatever
// its return code: both pointers move in step with their counts, and the unit after the output
// stays as it was. The extra unit in the buffer is that guard. The return code is handed back
// unchecked, since many tests expect a failure.
Result toUcs(const Uconv &cv, const std::string &in, size_t room = 64)
{
    std::vector<UniChar> buf(room + 1, 0xEEEE);
    // The call takes a pointer to a non-const pointer, hence the cast.
    void *ip = const_cast<char *>(in.data());
    UniChar *op = buf.data();
    size_t inLeft = in.size(), outLeft = room, subst = 0;
    Result r{};
    r.rc = UniUconvToUcs(cv.get(), &ip, &inLeft, &op, &outLeft, &subst);
    r.consumed = in.size() - inLeft;
    EXPECT_EQ(static_cast<char *>(ip), in.data() + r.consumed) << "the input pointer moves with the count";
    EXPECT_EQ(op, buf.data() + (room - outLeft)) << "the output pointer moves with the count";
    EXPECT_EQ(buf[room], 0xEEEE) << "nothing is written past the output";
    // The length comes from the count and not from a terminator, so a converted U+0000 stays in
    // the result.
    r.units.assign(reinterpret_cast<const char16_t *>(buf.data()), room - outLeft);
    r.subst = subst;
    return r;
}

Result fromUcs(const Uconv &cv, const std::u16string &in, size_t room = 64)
{
    std::string buf(room + 1, '\xEE');
    UniChar *ip = const_cast<UniChar *>(ucs(in.data()));
    void *op = buf.data();
    size_t inLeft = in.size(), outLeft = room, subst = 0;
    Result r{};
    r.rc = UniUconvFromUcs(cv.get(), &ip, &inLeft, &op, &outLeft, &subst);
    r.consumed = in.size() - inLeft;
    EXPECT_EQ(ip, ucs(in.data()) + r.consumed) << "the input pointer moves with the count";
    EXPECT_EQ(static_cast<char *>(op), buf.data() + (room - outLeft)) << "the output pointer moves with the count";
    EXPECT_EQ(buf[room], '\xEE') << "nothing is written past the output";
    r.bytes = buf.substr(0, room - outLeft);
    r.subst = subst;
    return r;
}

// Bytes as text, so that a failed comparison can be read. The loop variable is unsigned because a
// negative char would be widened with leading F digits: 0xE9 has to give "E9".
std::string hex(const std::string &bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof(b), "%02X", c);
        s += b;
    }
    return s;
}

std::string units(const std::u16string &u)
{
    std::string s;
    char b[8];
    for (char16_t c : u) {
        snprintf(b, sizeof(b), "%04X ", unsigned(c));
        s += b;
    }
    return s;
}

// The names of the code page table, and one name each that must fail.
const char *const kCodePageNames[] = {
    "IBM-850", "IBM-437", "IBM-1208", "IBM-1200", "IBM-1200@endian=big", "IBM-1200@endian=little", "ISO8859-1",
    "ISO8859-15", "IBM-1252", "IBM-367", "IBM-932", "IBM-943", "IBM-954", "IBM-970", "IBM-964", "IBM-1383", "IBM-950",
};

}  // namespace

// Each row is checked in both directions, so it may hold only bytes that the page also produces
// from the text. A byte order mark is an ordinary character here: FF FE in IBM-1200 becomes U+FEFF
// and is written back.
TEST(UnicodeConversion, RoundTripsPerCodePage)
{
    // Rows with a zero byte give the length explicitly, because a string built from a plain
    // literal ends at the first zero. "A\0\xAC\x20" with length 4 is the little-endian form of
    // 0041 20AC.
    struct Case {
        const char    *page;
        std::string    bytes;
        std::u16string text;
    } cases[] = {
        {"IBM-850", "Az 09~", u"Az 09~"},
        {"IBM-850", "\x82\x84\x9A\xE1", u"\u00E9\u00E4\u00DC\u00DF"},
        {"IBM-437", "\x82\x84\x9A\xE1", u"\u00E9\u00E4\u00DC\u00DF"},
        {"IBM-1252", "\x80\xE9\xC4", u"\u20AC\u00E9\u00C4"},
        {"ISO8859-1", "\xE9\xC4\xFF", u"\u00E9\u00C4\u00FF"},
        {"ISO8859-15", "\xA4\xE9\xBD", u"\u20AC\u00E9\u0153"},
        {"IBM-367", "plain ASCII\n", u"plain ASCII\n"},
        {"IBM-1208", "A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC"},
        {"IBM-1208", "\xEF\xBF\xBF", u"\uFFFF"},
        {"IBM-1200", std::string("A\0\xAC\x20", 4), u"A\u20AC"},
        {"IBM-1200@endian=little", std::string("A\0\xAC\x20", 4), u"A\u20AC"},
        {"IBM-1200@endian=big", std::string("\0A\x20\xAC", 4), u"A\u20AC"},
        {"IBM-1200", std::string("\xFF\xFE" "A\0", 4), u"\uFEFFA"},
        {"IBM-943", "A\x93\xFA\x96\x7B\xB1", u"A\u65E5\u672C\uFF71"},
        {"IBM-943", std::string("\x93\xFA\0", 3), std::u16string(u"\u65E5\0", 2)},
        {"IBM-1208", std::string("\0", 1), std::u16string(u"\0", 1)},
        {"IBM-932", "\x93\xFA", u"\u65E5"},
        {"IBM-954", "A\xC6\xFC\x8E\xB1", u"A\u65E5\uFF71"},
        {"IBM-954", "\x8F\xB0\xA1", u"\u4E02"},
        {"IBM-970", "\xB0\xA1", u"\uAC00"},
        {"IBM-1383", "\xD6\xD0", u"\u4E2D"},
        {"IBM-950", "\xA4\xA4", u"\u4E2D"},
        {"IBM-964", "\xC4\xE3", u"\u4E2D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + hex(c.bytes));
        Uconv cv(c.page);
        ASSERT_EQ(cv.rc(), ULS_SUCCESS);
        Result to = toUcs(cv, c.bytes);
        EXPECT_EQ(to.rc, ULS_SUCCESS);
        EXPECT_EQ(to.consumed, c.bytes.size());
        EXPECT_EQ(units(to.units), units(c.text));
        EXPECT_EQ(to.subst, 0u);
        // Starts from the expected text and not from the result above, so an error in one
        // direction does not show up as one in the other.
        Result from = fromUcs(cv, c.text);
        EXPECT_EQ(from.rc, ULS_SUCCESS);
        EXPECT_EQ(from.consumed, c.text.size());
        EXPECT_EQ(hex(from.bytes), hex(c.bytes));
        EXPECT_EQ(from.subst, 0u);
    }
}

// Uses the first-byte table to find the bytes that are characters, converts them all in one run
// and expects the same bytes back. This also ties the table to the converter: a byte the table
// calls a character but the converter refuses ends the run with an error.
TEST(UnicodeConversion, EverySingleByteCharacterComesBackAsItself)
{
    for (const char *page : {"IBM-850", "IBM-437", "IBM-1252", "ISO8859-1", "ISO8859-15", "IBM-367"}) {
        SCOPED_TRACE(page);
        Uconv cv(page);
        ASSERT_EQ(cv.rc(), ULS_SUCCESS);
        std::vector<uint8_t> first = cv.firstBytes();
        std::string all;
        for (int b = 0; b < 256; ++b)
            if (first[b] == 1)
                all += char(b);
        // Guards against a table with few or no entries, for which the round trip would pass
        // without testing much. IBM-367 can just meet the bound with its 128 ASCII characters.
        EXPECT_GE(all.size(), 128u);
        // Up to 256 characters come out, more than the default room of 64.
        Result to = toUcs(cv, all, 256);
        ASSERT_EQ(to.rc, ULS_SUCCESS);
        // Paired with the byte count, this shows one unit for each byte before the way back is
        // tried.
        ASSERT_EQ(to.units.size(), all.size());
        Result back = fromUcs(cv, to.units, 256);
        EXPECT_EQ(back.rc, ULS_SUCCESS);
        EXPECT_EQ(hex(back.bytes), hex(all));
    }
}

TEST(UnicodeConversion, NamesMatchWithoutRegardToCase)
{
    for (const char *name : kCodePageNames) {
        SCOPED_TRACE(name);
        Uconv cv(name);
        EXPECT_EQ(cv.rc(), ULS_SUCCESS);
        EXPECT_NE(cv.get(), nullptr);
    }
    for (const char *name : {"ibm-850", "Iso8859-1", "ibm-1200@ENDIAN=BIG", "IbM-943"}) {
        SCOPED_TRACE(name);
        Uconv cv(name);
        EXPECT_EQ(cv.rc(), ULS_SUCCESS);
    }
    // Creating the object does not prove that the modifier was understood. The output does: "A"
    // has to be 00 41, where little-endian order would give 41 00.
    Uconv big("ibm-1200@Endian=Big");
    EXPECT_EQ(hex(fromUcs(big, u"A").bytes), "0041");
}

// A name has to match as a whole: no blanks around it, no missing hyphen, no shortened number. The
// endian modifier belongs to IBM-1200 alone and takes no other value than big or little.
TEST(UnicodeConversion, UnknownNamesFail)
{
    for (const char *name : {"utf-8", "UTF-8", "IBM-9999", "made-up set", "IBM850", "IBM-850 ", " IBM-850", "IBM-85",
                             "IBM-850@endian=big", "IBM-1208@endian=little", "IBM-1200@endian=middle",
                             "IBM-1200@", "ISO8859-1@euro"}) {
        SCOPED_TRACE(name);
        // Starts as a non-null value, so the null check below proves that a failed call clears the
        // handle and does not just leave it alone.
        UconvObject obj = reinterpret_cast<UconvObject>(1);
        EXPECT_EQ(UniCreateUconvObject(ucs(wide(name).c_str()), &obj), ULS_INVALID);
        EXPECT_EQ(obj, nullptr);
    }
    std::u16string longName(200, u'A');
    UconvObject obj = nullptr;
    EXPECT_EQ(UniCreateUconvObject(ucs(longName.c_str()), &obj), ULS_INVALID);
    // U+00B5 cut down to seven bits is 0x35, the digit 5, which would turn this name into IBM-850.
    // Characters outside ASCII have to be compared at full width.
    EXPECT_EQ(UniCreateUconvObject(ucs(u"IBM-8\u00B50"), &obj), ULS_INVALID);
    EXPECT_EQ(UniCreateUconvObject(nullptr, &obj), ULS_INVALID);
    EXPECT_EQ(UniCreateUconvObject(ucs(u"IBM-850"), nullptr), ULS_INVALID);
}

// Checks the attribute record against the first-byte table as well as against fixed values, so the
// longest character the record promises has to be one that some first byte really starts.
TEST(UnicodeConversion, AttributesOfTheCodePages)
{
    struct Case {
        const char *page;
        int         minLength, maxLength;
        USHORT      esid;
    } cases[] = {
        {"IBM-850", 1, 1, ESID_sbcs_data},   {"IBM-437", 1, 1, ESID_sbcs_data},   {"IBM-1252", 1, 1, ESID_sbcs_data},
        {"ISO8859-1", 1, 1, ESID_sbcs_iso},  {"ISO8859-15", 1, 1, ESID_sbcs_iso}, {"IBM-367", 1, 1, ESID_sbcs_iso},
        {"IBM-1208", 1, 3, ESID_utf8},       {"IBM-1200", 2, 2, ESID_ucs_2},      {"IBM-943", 1, 2, ESID_dbcs_data},
        {"IBM-932", 1, 2, ESID_dbcs_data},   {"IBM-950", 1, 2, ESID_dbcs_data},   {"IBM-954", 1, 3, ESID_mbcs_euc},
        {"IBM-970", 1, 2, ESID_mbcs_euc},    {"IBM-964", 1, 2, ESID_mbcs_euc},    {"IBM-1383", 1, 2, ESID_mbcs_euc},
    };
    // Callers pass the size of the record and lay it out themselves, so its size is part of the
    // interface.
    EXPECT_EQ(sizeof(uconv_attribute_t), 60u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        Uconv cv(c.page);
        ASSERT_EQ(cv.rc(), ULS_SUCCESS);
        uconv_attribute_t a = cv.attributes();
        EXPECT_EQ(a.mb_min_len, c.minLength);
        EXPECT_EQ(a.mb_max_len, c.maxLength);
        EXPECT_EQ(a.usc_min_len, 1);
        EXPECT_EQ(a.usc_max_len, 1);
        EXPECT_EQ(a.esid, c.esid);
        EXPECT_EQ(a.options, 0) << "no substitution until asked for";
        EXPECT_EQ(a.state, 0);
        EXPECT_EQ(a.subuni_len, 1);
        EXPECT_EQ(a.subuni[0], 0xFFFD);
        // Every first byte starts nothing or a character no longer than
        // the longest, and never one of four bytes.
        std::vector<uint8_t> first = cv.firstBytes();
        int longest = 0;
        for (int b = 0; b < 256; ++b) {
            // In IBM-943, for instance, the entries allowed are 1, 2 and 0xFF.
            EXPECT_TRUE(first[b] == 0xFF || (first[b] >= 1 && first[b] <= c.maxLength)) << b;
            if (first[b] != 0xFF && first[b] > longest)
                longest = first[b];
        }
        // The range check above would accept a table in which the longest length does not occur.
        // This asks for at least one byte that starts such a character.
        EXPECT_EQ(longest, c.maxLength);
    }
    // Only as much of the record as the caller asks for.
    Uconv cv("IBM-850");
    uconv_attribute_t a;
    memset(&a, 0xEE, sizeof(a));
    // Eight bytes end before esid, which therefore keeps its filling, while mb_max_len lies inside
    // them and is set.
    ASSERT_EQ(UniQueryUconvObject(cv.get(), &a, 8, nullptr, nullptr, nullptr), ULS_SUCCESS);
    EXPECT_EQ(a.mb_max_len, 1);
    EXPECT_EQ(a.esid, 0xEEEE);
}

// The length is that of the character the byte starts, and 0xFF marks a byte that starts none. In
// UTF-8 that covers the continuation bytes 80 to BF, C0 and C1, which could only start overlong
// forms, and the lead bytes from F0 on, whose characters do not fit one UCS-2 unit.
TEST(UnicodeConversion, FirstByteTables)
{
    struct Case {
        const char *page;
        int         byte;
        int         length;
    } cases[] = {
        {"IBM-850", 0x00, 1},  {"IBM-850", 0x41, 1},  {"IBM-850", 0x82, 1},  {"IBM-850", 0xFF, 1},
        {"IBM-1252", 0x80, 1}, {"IBM-1252", 0x81, 0xFF}, {"IBM-1252", 0x8D, 0xFF}, {"IBM-1252", 0x8F, 0xFF},
        {"IBM-1252", 0x90, 0xFF}, {"IBM-1252", 0x9D, 0xFF}, {"IBM-367", 0x7F, 1}, {"IBM-367", 0x80, 0xFF},
        {"IBM-1208", 0x00, 1}, {"IBM-1208", 0x7F, 1}, {"IBM-1208", 0x80, 0xFF}, {"IBM-1208", 0xBF, 0xFF},
        {"IBM-1208", 0xC0, 0xFF}, {"IBM-1208", 0xC1, 0xFF}, {"IBM-1208", 0xC2, 2}, {"IBM-1208", 0xDF, 2},
        {"IBM-1208", 0xE0, 3}, {"IBM-1208", 0xEF, 3}, {"IBM-1208", 0xF0, 0xFF}, {"IBM-1208", 0xF4, 0xFF},
        {"IBM-1208", 0xFF, 0xFF},
        {"IBM-943", 0x41, 1},  {"IBM-943", 0x81, 2},  {"IBM-943", 0x93, 2},  {"IBM-943", 0x9F, 2},
        {"IBM-943", 0xA1, 1},  {"IBM-943", 0xDF, 1},  {"IBM-943", 0xE0, 2},  {"IBM-943", 0xEA, 2},
        {"IBM-954", 0x41, 1},  {"IBM-954", 0x8E, 2},  {"IBM-954", 0x8F, 3},  {"IBM-954", 0xA1, 2},
        {"IBM-954", 0xF4, 2},  {"IBM-964", 0x8E, 0xFF}, {"IBM-964", 0xA4, 2},
        {"IBM-1200", 0x00, 2}, {"IBM-1200", 0x41, 2}, {"IBM-1200", 0xFF, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " byte " + std::to_string(c.byte));
        Uconv cv(c.page);
        ASSERT_EQ(cv.rc(), ULS_SUCCESS);
        EXPECT_EQ(cv.firstBytes()[c.byte], c.length);
    }
    Uconv cp850("IBM-850");
    std::vector<uint8_t> first = cp850.firstBytes();
    EXPECT_EQ(std::count(first.begin(), first.end(), 1), 256) << "every byte of IBM-850 is a character";
}

// A caller with a small buffer empties it and calls again from where the pointers stand. That
// works only if a full output leaves both counts at a character boundary, with nothing half
// written or half consumed.
TEST(UnicodeConversion, FullOutputKeepsTheProgressMade)
{
    Uconv sjis("IBM-943");
    // Two units of room: "A" and the first kanji, not the second.
    Result r = toUcs(sjis, "A\x93\xFA\x96\x7B", 2);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    // One byte for "A" and two for the kanji. The next two bytes, 96 7B, stay with the caller.
    EXPECT_EQ(r.consumed, 3u);
    EXPECT_EQ(units(r.units), units(u"A\u65E5"));
    // A full output ends the run before the next character is read, so
    // what follows the last unit (a cut-off character, an illegal byte)
    // does not turn the progress into a failure.
    r = toUcs(sjis, "\x93\xFA\x96", 1);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 2u);
    Uconv cp1252("IBM-1252");
    r = toUcs(cp1252, "A\x81", 1);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 1u);
    // The bytes left over from the first call, converted as the start of a new one: no state has
    // to be carried across.
    Result rest = toUcs(sjis, "\x96\x7B", 2);
    EXPECT_EQ(rest.rc, ULS_SUCCESS);
    EXPECT_EQ(units(rest.units), units(u"\u672C"));
    // Two bytes of room: "A" fits, the kanji needs two.
    r = fromUcs(sjis, u"A\u65E5", 2);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    // One byte of room is left over, but half a kanji is not written, so the unit stays
    // unconsumed. With three bytes of room, below, the same text fits exactly and that is a
    // success, not a full buffer.
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(hex(r.bytes), "41");
    r = fromUcs(sjis, u"A\u65E5", 3);
    EXPECT_EQ(r.rc, ULS_SUCCESS);
    EXPECT_EQ(hex(r.bytes), "4193FA");

    Uconv utf8("IBM-1208");
    // U+00E9 takes two of the four bytes and U+20AC needs three, so the run stops after the first
    // unit with two bytes unused.
    r = fromUcs(utf8, u"\u00E9\u20AC", 4);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(hex(r.bytes), "C3A9");
    // With input waiting and no room at all, the answer is a full buffer with no progress, not
    // success.
    r = toUcs(utf8, "ab", 0);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 0u);

    Uconv ucs2("IBM-1200");
    // Each unit takes two bytes here, so an odd room of three holds one unit and leaves a byte
    // over.
    r = fromUcs(ucs2, u"AB", 3);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(hex(r.bytes), "4100");

    // With substitution on, the substitute needs its room too.
    Uconv latin("IBM-850");
    latin.setOptions(UCONV_OPTION_SUBST_FROM_UCS);
    // The "a" fills the single byte. The euro sign has no place in IBM-850, but its substitute
    // does not fit either, so the unit stays unconsumed and is not counted as a substitution.
    r = fromUcs(latin, u"a\u20AC", 1);
    EXPECT_EQ(r.rc, ULS_BUFFERFULL);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.subst, 0u);
}

// A cut-off character is told apart from an illegal one by the return code: ULS_INVALID here,
// ULS_ILLEGALSEQUENCE there. The complete characters before it are converted and the cut-off bytes
// stay unconsumed, so a caller can put the next block behind them and go on.
TEST(UnicodeConversion, InputEndingInsideACharacter)
{
    struct Case {
        const char     *page;
        std::string     bytes;
        size_t          consumed;
        const char16_t *text;
    } cases[] = {
        {"IBM-943", "A\x93", 1, u"A"},
        {"IBM-1208", "A\xE2\x82", 1, u"A"},
        {"IBM-1208", "\xC3", 0, u""},
        {"IBM-1208", "\xF0\x9F\x98", 0, u""},
        {"IBM-954", "\x8F\xB0", 0, u""},
        {"IBM-954", "\xC6\xFC\x8E", 2, u"\u65E5"},
        {"IBM-1200", std::string("A\0B", 3), 2, u"A"},
        {"IBM-964", "A\x8E\xA2\xA1", 1, u"A"},
    };
    // Substitution must make no difference. Replacing the cut-off bytes would destroy a character
    // whose remaining bytes may still arrive.
    for (int options : {0, UCONV_OPTION_SUBST_TO_UCS}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.page) + " " + hex(c.bytes) + " options " + std::to_string(options));
            Uconv cv(c.page);
            cv.setOptions(options);
            // For "A\xE2\x82", E2 announces three bytes and two are there: one byte is consumed
            // and "A" comes out. F0 9F 98 is treated as unfinished as well, although the complete
            // four-byte form is illegal.
            Result r = toUcs(cv, c.bytes);
            EXPECT_EQ(r.rc, ULS_INVALID);
            EXPECT_EQ(r.consumed, c.consumed);
            EXPECT_EQ(units(r.units), units(c.text));
            EXPECT_EQ(r.subst, 0u);
        }
    }
}

// The rows also fix how many bytes one substitute stands for. F0 9F 98 80 is well formed but too
// large for UCS-2 and gives one U+FFFD; C0 80 is no sequence at all and gives one for each byte. A
// byte that breaks a sequence is kept: E2 82 followed by "A" gives U+FFFD and "A".
TEST(UnicodeConversion, IllegalSequencesToUcs)
{
    // Some literals are split, as in "\x81" "B", because a hex escape takes in every hex digit
    // that follows it and the B would become part of the number.
    struct Case {
        const char     *page;
        std::string     bytes;
        size_t          consumedPlain;     // without substitution, up to the illegal sequence
        const char16_t *substituted;       // with it: the whole input
        size_t          substitutions;
    } cases[] = {
        {"IBM-1252", "A\x81" "B", 1, u"A\uFFFDB", 1},
        {"IBM-1252", "\x8D\x8F\x90\x9D", 0, u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
        {"IBM-367", "a\xE9", 1, u"a\uFFFD", 1},
        {"IBM-1208", "A\xF0\x9F\x98\x80" "B", 1, u"A\uFFFDB", 1},
        {"IBM-1208", "\xC0\x80", 0, u"\uFFFD\uFFFD", 2},
        {"IBM-1208", "\xE0\x80\x80", 0, u"\uFFFD\uFFFD\uFFFD", 3},
        {"IBM-1208", "\xED\xA0\x80", 0, u"\uFFFD\uFFFD\uFFFD", 3},
        {"IBM-1208", "\xE2\x82" "A", 0, u"\uFFFDA", 1},
        {"IBM-1208", "\x80z", 0, u"\uFFFDz", 1},
        {"IBM-1208", "\xF8\x88\x80\x80\x80", 0, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", 5},
        {"IBM-943", "\x81 ", 0, u"\uFFFD ", 1},
        {"IBM-943", "x\x81" "0", 1, u"x\uFFFD0", 1},
        {"IBM-964", "\x8E\xA2\xA1\xA1" "A", 0, u"\uFFFDA", 1},
        {"IBM-964", "\x8E" "A", 0, u"\uFFFDA", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + hex(c.bytes));
        Uconv cv(c.page);
        Result plain = toUcs(cv, c.bytes);
        EXPECT_EQ(plain.rc, ULS_ILLEGALSEQUENCE);
        EXPECT_EQ(plain.consumed, c.consumedPlain);
        // Where something legal comes first in these rows it is a single one-byte character, so
        // the number of units is one or none.
        EXPECT_EQ(plain.units.size(), c.consumedPlain ? 1u : 0u);
        EXPECT_EQ(plain.subst, 0u);

        cv.setOptions(UCONV_OPTION_SUBST_FROM_UCS);
        EXPECT_EQ(toUcs(cv, c.bytes).rc, ULS_ILLEGALSEQUENCE) << "the other direction's option does not apply";

        cv.setOptions(UCONV_OPTION_SUBST_TO_UCS);
        Result subst = toUcs(cv, c.bytes);
        EXPECT_EQ(subst.rc, ULS_SUCCESS);
        EXPECT_EQ(subst.consumed, c.bytes.size());
        EXPECT_EQ(units(subst.units), units(c.substituted));
        EXPECT_EQ(subst.subst, c.substitutions);
    }
}

// Unlike the other direction, the substitute is a byte, 3F, the question mark. Surrogates are
// refused singly and in pairs: D83D DE00 gives 3F3F, one substitute for each unit, and is not
// joined into a four-byte UTF-8 character.
TEST(UnicodeConversion, IllegalCharactersFromUcs)
{
    struct Case {
        const char     *page;
        std::u16string  text;
        size_t          consumedPlain;
        const char     *substituted;       // hex
        size_t          substitutions;
    } cases[] = {
        {"IBM-850", u"A\u20AC", 1, "413F", 1},
        {"IBM-367", u"\u00E9t\u00E9", 0, "3F743F", 2},
        {"IBM-1252", u"\u0081", 0, "3F", 1},
        {"ISO8859-1", u"\u0100", 0, "3F", 1},
        {"IBM-1208", u"a\xD800", 1, "613F", 1},
        {"IBM-1208", u"\xD83D\xDE00", 0, "3F3F", 2},
        {"IBM-943", u"\u00E9\u65E5", 0, "3F93FA", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + units(c.text));
        Uconv cv(c.page);
        Result plain = fromUcs(cv, c.text);
        EXPECT_EQ(plain.rc, ULS_ILLEGALSEQUENCE);
        EXPECT_EQ(plain.consumed, c.consumedPlain);
        // The characters ahead of the illegal one take one byte each in these rows, so bytes
        // written and units consumed are the same number.
        EXPECT_EQ(plain.bytes.size(), c.consumedPlain);

        cv.setOptions(UCONV_OPTION_SUBST_TO_UCS);
        EXPECT_EQ(fromUcs(cv, c.text).rc, ULS_ILLEGALSEQUENCE) << "the other direction's option does not apply";

        // Both options together, to show that setting one does not switch off the other.
        cv.setOptions(UCONV_OPTION_SUBST_FROM_UCS | UCONV_OPTION_SUBST_TO_UCS);
        Result subst = fromUcs(cv, c.text);
        EXPECT_EQ(subst.rc, ULS_SUCCESS);
        EXPECT_EQ(subst.consumed, c.text.size());
        EXPECT_EQ(hex(subst.bytes), c.substituted);
        EXPECT_EQ(subst.subst, c.substitutions);
    }
}

// The count is added to, not set, so a caller can sum up over several calls and has to clear it
// first. Starting at 5, the one illegal byte 81 makes it 6.
TEST(UnicodeConversion, SubstitutionsAddToTheCount)
{
    Uconv cv("IBM-1252");
    cv.setOptions(UCONV_OPTION_SUBST_TO_UCS);
    char in[] = "\x81x";
    void *ip = in;
    UniChar out[4];
    UniChar *op = out;
    size_t inLeft = 2, outLeft = 4, subst = 5;
    EXPECT_EQ(UniUconvToUcs(cv.get(), &ip, &inLeft, &op, &outLeft, &subst), ULS_SUCCESS);
    EXPECT_EQ(subst, 6u);
    // No counter is needed.
    ip = in, inLeft = 2, op = out, outLeft = 4;
    // The pointers and counts had to be set again, because the first call moved them to the end of
    // the input.
    EXPECT_EQ(UniUconvToUcs(cv.get(), &ip, &inLeft, &op, &outLeft, nullptr), ULS_SUCCESS);
    EXPECT_EQ(inLeft, 0u);
}

// Only part of the record can be written: options, state and conversion type are taken over, while
// a changed esid is ignored without an error. An unknown option bit refuses the record as a whole.
TEST(UnicodeConversion, OptionsStateAndConversionTypeRoundTrip)
{
    Uconv cv("IBM-943");
    uconv_attribute_t a = cv.attributes();
    a.options = UCONV_OPTION_SUBST_FROM_UCS | UCONV_OPTION_SUBST_TO_UCS;
    a.state = 7;
    a.converttype = 3;
    a.esid = 0x1234;            // not the caller's to change
    ASSERT_EQ(UniSetUconvObject(cv.get(), &a), ULS_SUCCESS);
    EXPECT_EQ(toUcs(cv, "\x93\xFA").rc, ULS_SUCCESS);
    uconv_attribute_t b = cv.attributes();
    // Both substitution options together.
    EXPECT_EQ(b.options, 3);
    EXPECT_EQ(b.state, 7) << "a stateless code page keeps the state it was given";
    EXPECT_EQ(b.converttype, 3u);
    EXPECT_EQ(b.esid, ESID_dbcs_data);
    a.state = 0;
    a.converttype &= ~1u;
    ASSERT_EQ(UniSetUconvObject(cv.get(), &a), ULS_SUCCESS);
    EXPECT_EQ(cv.attributes().state, 0);
    EXPECT_EQ(cv.attributes().converttype, 2u);
    // A bit outside the two substitution options.
    a.options = 0x04;
    EXPECT_EQ(UniSetUconvObject(cv.get(), &a), ULS_BADATTR);
    EXPECT_EQ(cv.attributes().options, 3) << "a refused record changes nothing";
    EXPECT_EQ(UniSetUconvObject(cv.get(), nullptr), ULS_INVALID);
}

// A handle has to be recognised before it is used, so a null, freed, foreign or unmapped value
// gives an error code and not a crash. No new object may be created between the free and the loop,
// since it could be given the freed handle's value and make it valid again.
TEST(UnicodeConversion, WhatIsNoLiveObjectIsABadObject)
{
    UconvObject freed = nullptr;
    ASSERT_EQ(UniCreateUconvObject(ucs(u"IBM-850"), &freed), ULS_SUCCESS);
    ASSERT_EQ(UniFreeUconvObject(freed), ULS_SUCCESS);
    char stackBytes[64] = {};
    uconv_attribute_t a{};
    UniChar u[4];
    char bytes[4] = "abc";
    for (UconvObject bad : {UconvObject(nullptr), freed, UconvObject(stackBytes), UconvObject(uintptr_t(0x10)),
                            UconvObject(uintptr_t(0xFFFFF000))}) {
        SCOPED_TRACE(bad);
        void *ip = bytes;
        UniChar *up = u;
        size_t inLeft = 3, outLeft = 4;
        EXPECT_EQ(UniFreeUconvObject(bad), ULS_BADOBJECT);
        EXPECT_EQ(UniQueryUconvObject(bad, &a, sizeof(a), nullptr, nullptr, nullptr), ULS_BADOBJECT);
        EXPECT_EQ(UniSetUconvObject(bad, &a), ULS_BADOBJECT);
        EXPECT_EQ(UniUconvToUcs(bad, &ip, &inLeft, &up, &outLeft, nullptr), ULS_BADOBJECT);
        UniChar *uin = u;
        void *bout = bytes;
        EXPECT_EQ(UniUconvFromUcs(bad, &uin, &inLeft, &bout, &outLeft, nullptr), ULS_BADOBJECT);
        // Both conversion calls above share this count, so it shows that neither of them touched
        // the input.
        EXPECT_EQ(inLeft, 3u) << "nothing moved";
    }
}

// Leaves out one argument at a time. The counter for substitutions is null throughout, which is
// allowed, so it cannot be the cause of a refusal.
TEST(UnicodeConversion, MissingArgumentsAreInvalid)
{
    Uconv cv("IBM-850");
    char bytes[4] = "abc";
    UniChar u[4];
    void *ip = bytes;
    UniChar *up = u;
    size_t inLeft = 3, outLeft = 4;
    EXPECT_EQ(UniUconvToUcs(cv.get(), nullptr, &inLeft, &up, &outLeft, nullptr), ULS_INVALID);
    EXPECT_EQ(UniUconvToUcs(cv.get(), &ip, nullptr, &up, &outLeft, nullptr), ULS_INVALID);
    EXPECT_EQ(UniUconvToUcs(cv.get(), &ip, &inLeft, nullptr, &outLeft, nullptr), ULS_INVALID);
    EXPECT_EQ(UniUconvToUcs(cv.get(), &ip, &inLeft, &up, nullptr, nullptr), ULS_INVALID);
    void *nothing = nullptr;
    // Here the pointer to the input pointer is valid and the input pointer itself is null, with
    // three bytes claimed. With a count of zero the same null pointer is accepted, as the next
    // call shows.
    EXPECT_EQ(UniUconvToUcs(cv.get(), &nothing, &inLeft, &up, &outLeft, nullptr), ULS_INVALID);
    size_t none = 0;
    EXPECT_EQ(UniUconvToUcs(cv.get(), &nothing, &none, &up, &outLeft, nullptr), ULS_SUCCESS) << "no input, no work";
    UniChar *uin = u;
    void *bout = nullptr;
    EXPECT_EQ(UniUconvFromUcs(cv.get(), &uin, &inLeft, &bout, &outLeft, nullptr), ULS_INVALID);
    EXPECT_EQ(uin, u);
}

// The room is counted in units and includes the terminator. "IBM-850" has seven characters, so 7
// is refused and 8 is enough.
TEST(UnicodeConversion, CodePageNumbersMapToNames)
{
    struct Case {
        ULONG       cp;
        const char *name;
    } cases[] = {
        {850, "IBM-850"},   {437, "IBM-437"},     {1208, "IBM-1208"},   {1200, "IBM-1200"}, {1252, "IBM-1252"},
        {932, "IBM-932"},   {943, "IBM-943"},     {819, "ISO8859-1"},   {923, "ISO8859-15"}, {367, "IBM-367"},
        {954, "IBM-954"},   {970, "IBM-970"},     {964, "IBM-964"},     {1383, "IBM-1383"}, {950, "IBM-950"},
        {0, "IBM-850"},     // the process code page
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cp);
        UniChar buf[64];
        ASSERT_EQ(UniMapCpToUcsCp(c.cp, buf, 64), ULS_SUCCESS);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buf)), wide(c.name));
        Uconv cv(c.name);
        EXPECT_EQ(cv.rc(), ULS_SUCCESS) << "the name makes an object";
        size_t length = strlen(c.name);
        // One unit for the terminator and one more as a guard behind it.
        std::vector<UniChar> exact(length + 2, 0xEEEE);
        EXPECT_EQ(UniMapCpToUcsCp(c.cp, exact.data(), length), ULS_BUFFERFULL) << "no room for the terminator";
        // A name that does not fit is not written in part: even the first unit keeps its filling.
        EXPECT_EQ(exact[0], 0xEEEE);
        EXPECT_EQ(UniMapCpToUcsCp(c.cp, exact.data(), length + 1), ULS_SUCCESS);
        EXPECT_EQ(exact[length], 0);
        EXPECT_EQ(exact[length + 1], 0xEEEE);
    }
    UniChar buf[64];
    for (ULONG unknown : {1ul, 65001ul, 9999ul, 0xFFFFFFFFul})
        EXPECT_EQ(UniMapCpToUcsCp(unknown, buf, 64), ULS_INVALID) << unknown;
    EXPECT_EQ(UniMapCpToUcsCp(850, nullptr, 64), ULS_INVALID);
}

TEST(UnicodeConversion, EmptyNameIsTheProcessCodePage)
{
    Uconv cv("");
    ASSERT_EQ(cv.rc(), ULS_SUCCESS);
    EXPECT_EQ(cv.attributes().esid, ESID_sbcs_data);
    // The esid is the same for other single-byte pages, so a character has to tell them apart: 82
    // is U+00E9 in IBM-850 but U+201A in IBM-1252.
    EXPECT_EQ(units(toUcs(cv, "\x82").units), units(u"\u00E9")) << "IBM-850 by default";
}

// OS2_CODEPAGE=1252 and OS2_COUNTRY=49 for this test (CMakeLists.txt); a
// program of the instance sees them too.
TEST(UnicodeConversion, InstanceSettingsSteerTheProcessCodePage)
{
    ULONG cps[4] = {}, cb = 0;
    ASSERT_EQ(DosQueryCp(sizeof(cps), cps, &cb), NO_ERROR);
    // Two code pages of four bytes each, the process code page first. The array has room for four,
    // so the count shows that no more are reported.
    EXPECT_EQ(cb, 8u);
    EXPECT_EQ(cps[0], 1252u);
    EXPECT_EQ(cps[1], 850u);
    Uconv cv("");
    // 80 is the euro sign in IBM-1252 and U+00C7 in IBM-850, so this character shows which page is
    // in use.
    EXPECT_EQ(units(toUcs(cv, "\x80").units), units(u"\u20AC"));
    UniChar name[64];
    ASSERT_EQ(UniMapCpToUcsCp(0, name, 64), ULS_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name)), u"IBM-1252");

    COUNTRYCODE cc = {0, 0};
    COUNTRYINFO ci;
    ULONG got = 0;
    ASSERT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), NO_ERROR);
    EXPECT_EQ(ci.country, 49u);
    EXPECT_EQ(ci.codepage, 1252u);
    EXPECT_STREQ(ci.szDecimal, ",");
    EXPECT_STREQ(ci.szThousandsSeparator, ".");
    EXPECT_EQ(ci.fsDateFmt, 1u);
    // A code page named in the request takes the place of the process code page, so the answer
    // carries 850 although the process runs with 1252.
    cc = {49, 850};
    EXPECT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), NO_ERROR);
    EXPECT_EQ(ci.codepage, 850u);
    // A zero stands for the current setting, so this asks for country 1 with code page 1252 and
    // the next request for country 49 with 437. Neither pair is known.
    cc = {1, 0};
    EXPECT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), ULONG(ERROR_NO_COUNTRY_OR_CODEPAGE));
    cc = {0, 437};
    EXPECT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), ULONG(ERROR_NO_COUNTRY_OR_CODEPAGE));

    // The same questions asked by a program started in the instance. Its numbers are printed in
    // hex: 4e4 is 1252, 352 is 850 and 31 is 49.
    ChildRun r = runChild("uconv_calls", "process");
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
    EXPECT_EQ(field(r.out, "querycp"), "00000000");
    EXPECT_EQ(field(r.out, "cp0"), "000004e4");
    EXPECT_EQ(field(r.out, "cp1"), "00000352");
    EXPECT_EQ(field(r.out, "country"), "00000031");
    EXPECT_EQ(field(r.out, "ctrycp"), "000004e4");
    EXPECT_EQ(field(r.out, "decimal"), ",");
    EXPECT_EQ(field(r.out, "name"), "IBM-1252");
    EXPECT_EQ(field(r.out, "create"), "00000000");
    EXPECT_EQ(field(r.out, "esid"), "00002100");
    EXPECT_EQ(field(r.out, "u80"), "000020ac");
}

// OS2_CODEPAGE=12345 and OS2_COUNTRY=999 for this test: values nobody
// knows leave the defaults.
TEST(UnicodeConversion, UnknownInstanceSettingsLeaveTheDefaults)
{
    // The defaults in hex: 352 is code page 850, 1b5 is 437 as the second one, and country 1. Byte
    // 80 as U+00C7 confirms that conversion follows IBM-850 too.
    ChildRun r = runChild("uconv_calls", "process");
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
    EXPECT_EQ(field(r.out, "cp0"), "00000352");
    EXPECT_EQ(field(r.out, "cp1"), "000001b5");
    EXPECT_EQ(field(r.out, "country"), "00000001");
    EXPECT_EQ(field(r.out, "name"), "IBM-850");
    EXPECT_EQ(field(r.out, "u80"), "000000c7");
}

TEST(UnicodeConversion, EntriesByOrdinalThroughTheUconvModule)
{
    const unitest::Entry entries[] = {OS2_UCONV_ORDINALS(UNITEST_ENTRY)};
    HMODULE h = 0;
    unitest::expectEntriesByOrdinal("UCONV", entries, &h);

    ChildRun r = runChild("uconv_calls", "ordinals");
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
    EXPECT_EQ(field(r.out, "load"), "00000000");
    EXPECT_EQ(field(r.out, "unbound"), "00000000");
    // 7f is 127, the OS/2 error for a procedure that is not found.
    EXPECT_EQ(field(r.out, "ord8"), "0000007f");
    EXPECT_EQ(field(r.out, "create"), "00000000");
    EXPECT_EQ(field(r.out, "maxlen"), "00000002");
    EXPECT_EQ(field(r.out, "set"), "00000000");
    EXPECT_EQ(field(r.out, "fromucs"), "00000000");
    // The IBM-943 bytes of U+65E5 U+672C, the same pairs as in RoundTripsPerCodePage. The fields
    // back0 and back1 hold the two units after the way back.
    EXPECT_EQ(field(r.out, "bytes"), "93fa967b");
    EXPECT_EQ(field(r.out, "toucs"), "00000000");
    EXPECT_EQ(field(r.out, "back0"), "000065e5");
    EXPECT_EQ(field(r.out, "back1"), "0000672c");
    EXPECT_EQ(field(r.out, "free"), "00000000");
    EXPECT_EQ(field(r.out, "mapcp"), "00000000");
    EXPECT_EQ(field(r.out, "name"), "IBM-1208");
}

TEST(UnicodeConversion, ThreadsUseTheirOwnObjectsSideBySide)
{
    // The threads meet the code page's tables for the first time together.
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same one. They are read after the
    // joins, which makes that safe without a lock.
    int failures[4] = {};
    for (int t = 0; t < 4; ++t) {
        // The thread's number is captured by value, because the loop goes on changing it. The
        // counters are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                UconvObject obj = nullptr;
                // Two threads share each code page, so they compete for the same tables as well as
                // for different ones.
                if (UniCreateUconvObject(ucs(t % 2 ? u"IBM-954" : u"IBM-943"), &obj) != ULS_SUCCESS) {
                    ++failures[t];
                    // There is no object to convert with or to free, so the round ends here.
                    continue;
                }
                UniChar text[] = {0x65E5, 'x'};
                char bytes[8];
                UniChar *ip = text;
                void *op = bytes;
                size_t inLeft = 2, outLeft = sizeof(bytes);
                // Two bytes for the kanji and one for the "x" in either page leave five of the
                // eight.
                if (UniUconvFromUcs(obj, &ip, &inLeft, &op, &outLeft, nullptr) != ULS_SUCCESS || outLeft != 5)
                    ++failures[t];
                if (UniFreeUconvObject(obj) != ULS_SUCCESS)
                    ++failures[t];
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

// Makes and frees an object and reads a shared one, calling nothing but
// the Unicode API, whose calls a kill may land in.
APIRET makeFreeAndQuery(void *arg)
{
    // The object belongs to the test and is only queried here. Freeing it would break the calls of
    // every later round.
    auto *shared = static_cast<Uconv *>(arg);
    UconvObject obj = nullptr;
    int rc = UniCreateUconvObject(ucs(u"IBM-850"), &obj);
    // Each step runs only after the one before it succeeded, so the first error is the one
    // returned.
    if (rc == ULS_SUCCESS)
        rc = UniFreeUconvObject(obj);
    uconv_attribute_t a;
    if (rc == ULS_SUCCESS)
        rc = UniQueryUconvObject(shared->get(), &a, sizeof(a), nullptr, nullptr, nullptr);
    return APIRET(rc);
}

TEST(UnicodeConversion, AThreadKilledInACallLeavesTheCallsWorking)
{
    // Created before the kills and used across them, so it also shows that an existing object
    // stays usable. It has to outlive the call below, which passes its address on.
    Uconv shared("IBM-850");
    ASSERT_EQ(shared.rc(), ULS_SUCCESS);
    os2test::expectCallsWorkAfterKills(makeFreeAndQuery, &shared);
}

// Each round adds 11 bytes of UTF-8 and 7 units, so 1,100,000 bytes become 700,000 units in one
// call. A converter that works in blocks meets characters of two and three bytes lying across its
// block boundaries.
TEST(UnicodeConversion, LongRunsConvertWhole)
{
    std::string text;
    std::u16string expected;
    for (int i = 0; i < 100000; ++i) {
        text += "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC ";
        expected += u"Gr\u00FC\u00DF \u20AC ";
    }
    Uconv utf8("IBM-1208");
    // The room is exactly the size of the result: filling the last unit with the last of the input
    // is a success and not a full buffer.
    Result r = toUcs(utf8, text, expected.size());
    ASSERT_EQ(r.rc, ULS_SUCCESS);
    // Compared as a plain truth value, so a mismatch does not print two strings of 700,000 units.
    EXPECT_TRUE(r.units == expected);
    Uconv latin("ISO8859-15");
    // ISO8859-15 has all of these characters, the euro sign included, as single bytes, so as many
    // bytes as units are enough.
    Result bytes = fromUcs(latin, expected, expected.size());
    ASSERT_EQ(bytes.rc, ULS_SUCCESS);
    EXPECT_EQ(bytes.bytes.size(), expected.size());
    Result back = toUcs(latin, bytes.bytes, expected.size());
    EXPECT_TRUE(back.units == expected);
}
