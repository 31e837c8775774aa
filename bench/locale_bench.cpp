// The locale's character classes and codecs against the host's C library:
// the byte class macros and functions over 1 MiB (the C locale, and
// de_DE.IBM-850 beside the host's de_DE.ISO-8859-1 when it has it),
// iswalpha and towupper over Latin and CJK text, mbrtowc/wcrtomb loops and
// the string conversions over 1 MiB of mixed UTF-8 (the host in C.UTF-8),
// and IBM-850 and IBM-943 text to UCS-2 and back against the host's iconv.
// Also the time of setlocale(LC_ALL, "de_DE"), the library alone.
//
// Each case runs three times in both orders; after the report the program
// prints the ratio of the medians (corvx0 time / host time).
#include <benchmark/benchmark.h>

#include "side_by_side.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iconv.h>
#include <string>
#include <vector>

extern "C" {
// The asm labels bind these names to the library's own symbols, so that its isalpha, toupper and
// the rest can be linked and called beside the host's functions of the same standard names.
char *corvx0_setlocale(int, const char *) __asm__("_std_setlocale");
int corvx0_isalpha(int) __asm__("_std_isalpha");
int corvx0_isdigit(int) __asm__("_std_isdigit");
int corvx0_isspace(int) __asm__("_std_isspace");
int corvx0_toupper(int) __asm__("_std_toupper");
int corvx0_iswalpha(unsigned) __asm__("_std_iswalpha");
unsigned corvx0_towupper(unsigned) __asm__("_std_towupper");
// The start of the library's LC_CTYPE record, which its macros read.
extern struct {
    // Each table has one entry per byte value and is indexed by an unsigned char. The order and
    // the sizes of the fields must match the library's record: the linker joins the two by symbol
    // name alone, and a shifted field would silently read another table.
    unsigned char upper[256];
    unsigned char lower[256];
    unsigned type[256];
} corvx0_ctype __asm__("__libc_GLocaleCtype");

// One wide character of the library, 16 bits. The host's wchar_t is wider, so the two sides can't
// share a wide buffer.
typedef unsigned short unit;
// Conversion state that the benchmarks only zero and pass on. Its 128 bytes must not be fewer than
// the library writes through the pointer.
typedef struct {
    unsigned opaque[32];
} corvx0_mbstate;
size_t _UTF8_mbrtowc(unit *, const char *, size_t, corvx0_mbstate *);
size_t _UTF8_wcrtomb(char *, unit, corvx0_mbstate *);
// The string forms take the source pointer by address, then the limit on the input and the limit
// on the output. Callers hand over a fresh copy of the pointer for each conversion.
size_t _UTF8_mbsnrtowcs(unit *, const char **, size_t, size_t, corvx0_mbstate *);
size_t _UTF8_wcsnrtombs(char *, const unit **, size_t, size_t, corvx0_mbstate *);
size_t libuni_mbsnrtowcs(unit *, const char **, size_t, size_t, corvx0_mbstate *);
size_t libuni_wcsnrtombs(char *, const unit **, size_t, size_t, corvx0_mbstate *);
}

namespace {

constexpr size_t kMiB = 1 << 20;
// The host's <clocale> numbers its categories differently, so LC_CTYPE and LC_ALL must not be
// passed to corvx0_setlocale, nor these to std::setlocale.
constexpr int kLcCtype = 1, kLcAll = -1;   // the library's category numbers

// The library's macro forms, as <ctype.h> writes them.
inline int libTest(int c, unsigned mask)
{
    // Accepts -128 to 255 without -1, so plain signed chars work as well as unsigned ones: -28
    // gives 100, passes, and reads entry 228. 300 gives 428 and fails. -1 is EOF and needs its own
    // test, as it would otherwise read entry 255.
    if (unsigned(c + 128) < 384u && c != -1)
        return (corvx0_ctype.type[(unsigned char)c] & mask) != 0;
    return 0;
}
inline int libUpper(int c)
{
    if (unsigned(c + 128) < 384u && c != -1)
        return corvx0_ctype.upper[(unsigned char)c];
    // EOF and values out of range come back unchanged, where libTest answers 0.
    return c;
}

// ---- Sides ---------------------------------------------------------------

struct Side {
    // Chooses the branch that a benchmark runs, and which of the two names setSide reads.
    bool fLibrary;
    const char *pszLibLocale;   // LC_CTYPE of the library
    const char *pszHostLocale;  // LC_CTYPE of the host (null: no host case)
};

// Switches LC_CTYPE on the side under test only. On false the state is already marked as skipped,
// and the caller must return before its timing loop.
bool setSide(benchmark::State &state, const Side &s)
{
    if (s.fLibrary ? corvx0_setlocale(kLcCtype, s.pszLibLocale) == nullptr
                   : std::setlocale(LC_CTYPE, s.pszHostLocale) == nullptr) {
        state.SkipWithError("no such locale");
        return false;
    }
    return true;
}

// Built on the first call and shared by both sides and all the byte cases. The seed is fixed, so
// every run classifies the same bytes.
const std::vector<unsigned char> &bytes1MiB()
{
    static std::vector<unsigned char> v = [] {
        std::vector<unsigned char> b(kMiB);
        unsigned x = 12345;
        for (auto &c : b) {
            // The low bits of such a generator repeat after short periods, so the values are taken
            // from bit 8 upwards. About one byte in eight falls in 0x80 to 0xFF, the others in
            // 0x20 to 0x7E; a zero byte can't occur.
            x = x * 1103515245 + 12345;
            // Mostly text with some upper-half bytes.
            c = (x >> 16) % 8 == 0 ? 0x80 + ((x >> 8) & 0x7f) : 0x20 + ((x >> 8) % 0x5f);
        }
        return b;
    }();
    return v;
}

// ---- Byte classes ------------------------------------------------------

void macros(benchmark::State &state, Side s)
{
    if (!setSide(state, s))
        return;
    const auto &b = bytes1MiB();
    for (auto _ : state) {
        unsigned n = 0;
        if (s.fLibrary)
            for (unsigned char c : b)
                n += libTest(c, 0x10000) + libTest(c, 0x400) + libTest(c, 0x800) + libUpper(c);
        else
            for (unsigned char c : b)
                n += (isalpha(c) != 0) + (isdigit(c) != 0) + (isspace(c) != 0) + toupper(c);
        // The sum takes in every result, and handing it over here keeps the compiler from dropping
        // the loop.
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void functions(benchmark::State &state, Side s)
{
    if (!setSide(state, s))
        return;
    const auto &b = bytes1MiB();
    // Both sides are called through pointers, so both pay for the same kind of call. The
    // parentheses around the host's names take the function itself, even where a macro of that
    // name exists.
    int (*const alpha)(int) = s.fLibrary ? corvx0_isalpha : (int (*)(int))(isalpha);
    int (*const digit)(int) = s.fLibrary ? corvx0_isdigit : (int (*)(int))(isdigit);
    int (*const space)(int) = s.fLibrary ? corvx0_isspace : (int (*)(int))(isspace);
    int (*const upper)(int) = s.fLibrary ? corvx0_toupper : (int (*)(int))(toupper);
    benchmark::DoNotOptimize(alpha);
    for (auto _ : state) {
        unsigned n = 0;
        for (unsigned char c : b)
            n += (alpha(c) != 0) + (digit(c) != 0) + (space(c) != 0) + upper(c);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

// ---- Wide classes ------------------------------------------------------

template <unsigned First, unsigned Count>
void wide(benchmark::State &state, Side s)
{
    if (!setSide(state, s))
        return;
    // Characters from First to First + Count - 1, made before the clock runs. The first x is
    // 1103527590, and x >> 8 is 4310654: for Latin (0x20, 0xE0) the remainder is 222 and the
    // character 0xFE, for CJK (0x4E00, 0x5000) it is 9854 and the character 0x747E.
    std::vector<unsigned> text(65536);
    unsigned x = 1;
    for (auto &u : text) {
        x = x * 1103515245 + 12345;
        u = First + (x >> 8) % Count;
    }
    for (auto _ : state) {
        unsigned n = 0;
        if (s.fLibrary)
            for (unsigned u : text)
                n += (corvx0_iswalpha(u) != 0) + corvx0_towupper(u);
        else
            for (unsigned u : text)
                n += (iswalpha(u) != 0) + towupper(u);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

// ---- UTF-8 ---------------------------------------------------------------

// 1 MiB of UTF-8: ASCII words, Latin-1 letters, the euro sign and CJK.
const std::string &utf8Text()
{
    static std::string s = [] {
        // Every character here lies below 0x10000 and so fits one 16-bit unit of the library. New
        // pieces must keep to that and must be complete, valid UTF-8.
        static const char *const pieces[] = {"text ", "\xC3\xA4\xC3\xB6\xC3\xBC ", "\xE2\x82\xAC ",
                                             "\xE4\xB8\x80\xE4\xBA\x8C ", "words and more ", "\xC3\xA9t\xC3\xA9 "};
        std::string t;
        unsigned x = 7;
        // The longest piece has 15 bytes. The last one is added at a size of kMiB - 17 at most, so
        // the text ends at kMiB - 2 or less, which the buffers of utf8Strings rely on.
        while (t.size() < kMiB - 16) {
            x = x * 1103515245 + 12345;
            t += pieces[(x >> 8) % 6];
        }
        return t;
    }();
    return s;
}

const Side kUtf8Lib = {true, "en_US.UTF-8", nullptr}, kUtf8Host = {false, nullptr, "C.UTF-8"};

// Decodes and encodes one character at a time. The results aren't checked, so the loop depends on
// well-formed text without zero bytes: each call then returns 1 to 3 and p moves on. The euro
// sign, for one, adds 3 to p and 3 to cb.
void utf8PerChar(benchmark::State &state, Side s)
{
    if (!setSide(state, s))
        return;
    const std::string &t = utf8Text();
    char out[8];
    for (auto _ : state) {
        size_t cb = 0;
        const char *p = t.data(), *end = p + t.size();
        if (s.fLibrary) {
            corvx0_mbstate st{};
            while (p < end) {
                unit wc;
                size_t r = _UTF8_mbrtowc(&wc, p, end - p, &st);
                p += r;
                cb += _UTF8_wcrtomb(out, wc, &st);
            }
        } else {
            mbstate_t st{};
            while (p < end) {
                wchar_t wc;
                size_t r = mbrtowc(&wc, p, end - p, &st);
                p += r;
                cb += wcrtomb(out, wc, &st);
            }
        }
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}

void utf8Strings(benchmark::State &state, Side s)
{
    if (!setSide(state, s))
        return;
    const std::string &t = utf8Text();
    // A byte yields at most one wide character, so kMiB + 1 elements hold the whole text and its
    // terminator on either side.
    std::vector<unit> wLib(kMiB + 1);
    std::vector<wchar_t> wHost(kMiB + 1);
    std::vector<char> back(kMiB + 16);
    for (auto _ : state) {
        size_t n;
        if (s.fLibrary) {
            corvx0_mbstate st{};
            const char *p = t.c_str();
            // With no limit on the input, the conversion runs to the terminating zero and stores
            // it too. The way back needs that zero, as it also has no other end.
            n = _UTF8_mbsnrtowcs(wLib.data(), &p, size_t(-1), wLib.size(), &st);
            const unit *pw = wLib.data();
            n += _UTF8_wcsnrtombs(back.data(), &pw, size_t(-1), back.size(), &st);
        } else {
            n = mbstowcs(wHost.data(), t.c_str(), wHost.size());
            n += wcstombs(back.data(), wHost.data(), back.size());
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}

// ---- Code pages against iconv ------------------------------------------

struct CodePageText {
    std::string bytes;
};

// The text of a code page: its single bytes (and for IBM-943 kana and
// kanji), converted by the host once so that both sides read the same.
const std::string &codePageText(bool fJapanese)
{
    // One text per code page, indexed by the flag; the empty string marks one not built yet.
    static std::string s[2];
    std::string &t = s[fJapanese];
    if (t.empty()) {
        static const char *const pieces850[] = {"text ", "\x84\x94\x81 ", "\x82t\x82 ", "words and more "};
        static const char *const pieces943[] = {"text ", "\x93\xFA\x96\x7B\x8C\xEA ", "\xB1\xB2\xB3 ",
                                                "\x83\x65\x83\x4C\x83\x58\x83\x67 "};
        const char *const *pieces = fJapanese ? pieces943 : pieces850;
        unsigned x = 9;
        // Whole pieces only: the second byte of a double-byte character can look like ASCII (0x7B,
        // 0x4C), so a cut at some byte count could split one. The limit leaves room for the
        // longest piece, 15 bytes.
        while (t.size() < kMiB - 16) {
            x = x * 1103515245 + 12345;
            t += pieces[(x >> 8) % 4];
        }
    }
    return t;
}

template <bool Japanese>
void codePage(benchmark::State &state, Side s)
{
    // Fetched before the timing loop, so that building the text is not measured.
    const std::string &t = codePageText(Japanese);
    std::vector<unit> w(kMiB + 1);
    std::vector<char> back(kMiB + 16);
    if (s.fLibrary) {
        // The locale is chosen here and not by setSide, which is why the code-page rows of kCases
        // carry no locale names.
        if (!corvx0_setlocale(kLcCtype, Japanese ? "ja_JP.IBM-943" : "de_DE.IBM-850")) {
            state.SkipWithError("no such locale");
            return;
        }
        for (auto _ : state) {
            corvx0_mbstate st{};
            const char *p = t.c_str();
            size_t n = libuni_mbsnrtowcs(w.data(), &p, size_t(-1), w.size(), &st);
            const unit *pw = w.data();
            n += libuni_wcsnrtombs(back.data(), &pw, size_t(-1), back.size(), &st);
            benchmark::DoNotOptimize(n);
        }
    } else {
        const char *pszCode = Japanese ? "IBM943" : "IBM850";
        // iconv_open takes the target first: "to" makes wide text, "from" turns it back. UCS-2LE
        // has the 16-bit form of unit and writes no byte order mark.
        iconv_t to = iconv_open("UCS-2LE", pszCode), from = iconv_open(pszCode, "UCS-2LE");
        if (to == iconv_t(-1) || from == iconv_t(-1)) {
            state.SkipWithError("no such iconv code page");
            return;
        }
        for (auto _ : state) {
            // iconv advances the pointers and counts down the sizes it is given, so all of them
            // are set anew in each round.
            char *in = const_cast<char *>(t.data()), *out = reinterpret_cast<char *>(w.data());
            size_t cbIn = t.size(), cbOut = w.size() * 2;
            iconv(to, &in, &cbIn, &out, &cbOut);
            // The bytes actually written, which are the input of the way back. The buffer has
            // 2097154 bytes; if 2097144 are left, 10 were written, the five characters of "text ".
            size_t cbWide = w.size() * 2 - cbOut;
            char *in2 = reinterpret_cast<char *>(w.data()), *out2 = back.data();
            size_t cbOut2 = back.size();
            iconv(from, &in2, &cbWide, &out2, &cbOut2);
            benchmark::DoNotOptimize(cbOut2);
        }
        iconv_close(to);
        iconv_close(from);
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}

// ---- setlocale ------------------------------------------------------------

void setlocaleGerman(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvx0_setlocale(kLcAll, "de_DE"));
        // Going back to "C" off the clock makes every later timed call a real change of locale;
        // without it they would ask for the locale already set.
        state.PauseTiming();
        corvx0_setlocale(kLcAll, "C");
        state.ResumeTiming();
    }
}

// The cases, each with its own pair of sides.
struct Case {
    // Also the key of the results: main registers and printAll looks up under sideName of this
    // name, so it must be unique in the table.
    const char *name;
    void (*bench)(benchmark::State &, Side);
    Side lib, host;
};

const Case kCases[] = {
    {"macros C", macros, {true, "C", nullptr}, {false, nullptr, "C"}},
    {"macros de_DE.IBM-850", macros, {true, "de_DE.IBM-850", nullptr}, {false, nullptr, "de_DE.ISO-8859-1"}},
    {"functions C", functions, {true, "C", nullptr}, {false, nullptr, "C"}},
    {"functions de_DE.IBM-850", functions, {true, "de_DE.IBM-850", nullptr}, {false, nullptr, "de_DE.ISO-8859-1"}},
    {"iswalpha+towupper Latin", wide<0x20, 0xE0>, kUtf8Lib, kUtf8Host},
    {"iswalpha+towupper CJK", wide<0x4E00, 0x5000>, kUtf8Lib, kUtf8Host},
    {"mbrtowc+wcrtomb UTF-8", utf8PerChar, kUtf8Lib, kUtf8Host},
    {"mbstowcs+wcstombs UTF-8", utf8Strings, kUtf8Lib, kUtf8Host},
    {"IBM-850 there and back", codePage<false>, {true}, {false}},
    {"IBM-943 there and back", codePage<true>, {true}, {false}},
};

void printAll(const RunTimes &times)
{
    std::printf("\nRatio of the medians, corvx0 time / host time (below 1: corvx0 is faster)\n");
    for (const Case &c : kCases) {
        double r = times.ratio(sideName(c.name, "corvx0"), sideName(c.name, "host"));
        // A case with a negative ratio gets no line.
        if (r >= 0)
            std::printf("%-30s %6.2f\n", c.name, r);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Each case is registered four times: library, host, then host, library. With three
    // repetitions each side has six runs under one name, and a drift during the run weighs on both
    // alike.
    for (const Case &c : kCases)
        for (bool fLibraryFirst : {true, false})
            for (bool fLibrary : {fLibraryFirst, !fLibraryFirst})
                benchmark::RegisterBenchmark(sideName(c.name, fLibrary ? "corvx0" : "host").c_str(), c.bench,
                                             fLibrary ? c.lib : c.host)
                    ->MinTime(0.3)
                    ->Repetitions(3)
                    ->UseRealTime();
    // Has no host partner, so it appears in the report but not among the ratios.
    benchmark::RegisterBenchmark("setlocale(LC_ALL, \"de_DE\")/corvx0", setlocaleGerman)->Repetitions(3);
    return runAndPrint(argc, argv, printAll);
}
