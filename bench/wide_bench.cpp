// The wide-character front ends and iconv against the host's C library:
// mbrtowc + wcrtomb loops and mbstowcs over 1 MiB of UTF-8 (the host in
// C.UTF-8) and of IBM-850 text (the host in ISO 8859-1 when it has
// de_DE.ISO-8859-1), each also through the library's codec directly, so
// that the cost of the front end shows; and iconv of 1 MiB of UTF-8 to
// IBM-850 in one call and in 4 KiB output pieces against the host's iconv.
//
// Each case runs three times in both orders; after the report the program
// prints the ratios of the medians.
#include <benchmark/benchmark.h>

#include "side_by_side.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <string>
#include <vector>

extern "C" {
typedef unsigned short unit;
// Opaque storage for the library's conversion state: nothing here looks inside it, and each user
// zeroes it with {} before the first conversion.
typedef struct {
    unsigned opaque[32];
} corvx0_mbstate;
// The asm labels bind these declarations to the library's own symbols, so they can be linked
// beside the host functions of the same plain names.
char *corvx0_setlocale(int, const char *) __asm__("_std_setlocale");
size_t corvx0_mbrtowc(unit *, const char *, size_t, corvx0_mbstate *) __asm__("_std_mbrtowc");
size_t corvx0_wcrtomb(char *, unit, corvx0_mbstate *) __asm__("_std_wcrtomb");
size_t corvx0_mbstowcs(unit *, const char *, size_t) __asm__("_std_mbstowcs");
void *corvx0_iconv_open(const char *, const char *) __asm__("_std_iconv_open");
size_t corvx0_iconv(void *, char **, size_t *, char **, size_t *) __asm__("_std_iconv");
int corvx0_iconv_close(void *) __asm__("_std_iconv_close");
size_t _UTF8_mbrtowc(unit *, const char *, size_t, corvx0_mbstate *);
size_t _UTF8_wcrtomb(char *, unit, corvx0_mbstate *);
size_t _UTF8_mbsnrtowcs(unit *, const char **, size_t, size_t, corvx0_mbstate *);
size_t libuni_mbrtowc(unit *, const char *, size_t, corvx0_mbstate *);
size_t libuni_wcrtomb(char *, unit, corvx0_mbstate *);
size_t libuni_mbsnrtowcs(unit *, const char **, size_t, size_t, corvx0_mbstate *);
}

namespace {

constexpr size_t kMiB = 1 << 20;
constexpr int kLcCtype = 1;   // the library's category number

// The values index kWayNames and are also produced by casting 0 to 2 in main, so a new way needs a
// change in all three places.
enum Way { kFrontEnd, kCodec, kHost };
const char *const kWayNames[] = {"front end", "codec", "host"};

// The locale names are read by setWay alone. For the iconv cases fUtf8 selects the output piece
// size instead of an encoding.
struct Text {
    bool fUtf8;
    const char *pszLibLocale, *pszHostLocale;
};

// Joins pseudo-randomly chosen pieces until fewer than 17 bytes are left to 1 MiB. The longest
// piece has 15 bytes, so the result stays below kMiB, which the output buffers rely on.
std::string makeText(const char *const *apszPieces, unsigned cPieces)
{
    std::string t;
    // The fixed seed gives every text the same sequence of pieces, so runs are repeatable and the
    // encodings carry matching content.
    unsigned x = 7;
    while (t.size() < kMiB - 16) {
        x = x * 1103515245 + 12345;
        // The shift drops the low bits, which repeat with short periods in such a generator. The
        // first step gives x = 3429651764, shifted 13397077, and modulo 5 that is piece 2.
        t += apszPieces[(x >> 8) % cPieces];
    }
    return t;
}

const std::string &text(bool fUtf8)
{
    static const char *const s_apszUtf8[] = {"text ", "\xC3\xA4\xC3\xB6\xC3\xBC ", "\xC3\xA9t\xC3\xA9 ",
                                             "words and more ", "\xC2\xBD \xC3\x97 3 "};
    // The same text in IBM-850 for the library (and in ISO 8859-1 for the
    // host, below).
    static const char *const s_apsz850[] = {"text ", "\x84\x94\x81 ", "\x82t\x82 ", "words and more ", "\xAB \x9E 3 "};
    // Built on the first call, which the benchmarks make before their timed loops.
    static const std::string s_utf8 = makeText(s_apszUtf8, 5), s_850 = makeText(s_apsz850, 5);
    return fUtf8 ? s_utf8 : s_850;
}

const std::string &hostText(bool fUtf8)
{
    // Each piece has the same length and characters as its IBM-850 counterpart, so the host's text
    // matches the library's in size and order.
    static const char *const s_apsz8859[] = {"text ", "\xE4\xF6\xFC ", "\xE9t\xE9 ", "words and more ", "\xBD \xD7 3 "};
    static const std::string s_8859 = makeText(s_apsz8859, 5);
    return fUtf8 ? text(true) : s_8859;
}

// Sets the locale of the timed side only. The setting outlives the run, so every locale-dependent
// benchmark calls this first, and must return when it gets false.
bool setWay(benchmark::State &state, Way way, const Text &t)
{
    if (way == kHost ? std::setlocale(LC_CTYPE, t.pszHostLocale) == nullptr
                     : corvx0_setlocale(kLcCtype, t.pszLibLocale) == nullptr) {
        state.SkipWithError("no such locale");
        return false;
    }
    return true;
}

void perChar(benchmark::State &state, Way way, Text t)
{
    if (!setWay(state, way, t))
        return;
    const std::string &s = way == kHost ? hostText(t.fUtf8) : text(t.fUtf8);
    // The front end and the codec are both called through pointers chosen before timing, so the
    // difference between them is not one of call overhead.
    auto *const pfnTo = way == kFrontEnd ? corvx0_mbrtowc : t.fUtf8 ? _UTF8_mbrtowc : libuni_mbrtowc;
    auto *const pfnFrom = way == kFrontEnd ? corvx0_wcrtomb : t.fUtf8 ? _UTF8_wcrtomb : libuni_wcrtomb;
    char out[8];
    for (auto _ : state) {
        size_t cb = 0;
        const char *p = s.data(), *end = p + s.size();
        if (way == kHost) {
            mbstate_t st{};
            while (p < end) {
                wchar_t wc;
                // Adding the result unchecked relies on the text holding only complete, valid
                // characters and no null: a null would return 0 and stall the loop, and an error
                // value would move p backwards.
                p += mbrtowc(&wc, p, end - p, &st);
                cb += wcrtomb(out, wc, &st);
            }
        } else {
            corvx0_mbstate st{};
            while (p < end) {
                unit wc;
                p += pfnTo(&wc, p, end - p, &st);
                cb += pfnFrom(out, wc, &st);
            }
        }
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(state.iterations() * s.size());
}

void wholeString(benchmark::State &state, Way way, Text t)
{
    if (!setWay(state, way, t))
        return;
    const std::string &s = way == kHost ? hostText(t.fUtf8) : text(t.fUtf8);
    // A byte yields at most one unit, so a text shorter than 1 MiB fits with its terminator.
    std::vector<unit> wLib(kMiB + 1);
    std::vector<wchar_t> wHost(kMiB + 1);
    for (auto _ : state) {
        size_t n;
        if (way == kHost)
            n = mbstowcs(wHost.data(), s.c_str(), wHost.size());
        else if (way == kFrontEnd)
            n = corvx0_mbstowcs(wLib.data(), s.c_str(), wLib.size());
        else {
            // State and source pointer are renewed in each iteration because the call takes both
            // by address. The byte limit of size_t(-1) leaves the terminating null to end the
            // conversion.
            corvx0_mbstate st{};
            const char *p = s.c_str();
            n = (t.fUtf8 ? _UTF8_mbsnrtowcs : libuni_mbsnrtowcs)(wLib.data(), &p, size_t(-1), wLib.size(), &st);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * s.size());
}

// UTF-8 to IBM-850 with outputs of cbPiece bytes (0: all at once).
void iconvTo850(benchmark::State &state, Way way, Text t)
{
    // Both cases read the UTF-8 text; the flag only decides between one call and 4 KiB pieces.
    const size_t cbPiece = t.fUtf8 ? 0 : 4096;
    const std::string &s = text(true);
    std::vector<char> out(kMiB + 16);
    void *cdLib = nullptr;
    iconv_t cdHost = iconv_t(-1);
    if (way == kHost)
        cdHost = iconv_open("IBM850", "UTF-8");
    else
        cdLib = corvx0_iconv_open("IBM-850", "UTF-8");
    if (way == kHost ? cdHost == iconv_t(-1) : cdLib == (void *)-1) {
        state.SkipWithError("no such conversion");
        return;
    }
    size_t cbWant = 0;
    for (auto _ : state) {
        char *pIn = const_cast<char *>(s.data()), *pOut = out.data();
        size_t cbIn = s.size();
        // A full piece ends a call with E2BIG while input remains. The next round grants a new
        // cbOut but keeps pIn and pOut, so the pieces land one after another in out.
        while (cbIn > 0) {
            size_t cbOut = cbPiece ? cbPiece : out.size();
            const size_t r = way == kHost ? iconv(cdHost, &pIn, &cbIn, &pOut, &cbOut)
                                          : corvx0_iconv(cdLib, &pIn, &cbIn, &pOut, &cbOut);
            if (r == size_t(-1) && errno != E2BIG) {
                state.SkipWithError("conversion failed");
                return;
            }
        }
        cbWant = pOut - out.data();
        benchmark::DoNotOptimize(cbWant);
    }
    state.SetBytesProcessed(state.iterations() * s.size());
    if (way == kHost)
        iconv_close(cdHost);
    else
        corvx0_iconv_close(cdLib);
}

struct Case {
    const char *name;
    void (*bench)(benchmark::State &, Way, Text);
    Text text;
    bool fCodec;   // also measured through the codec directly
};

// The iconv rows leave the locale names null, as iconvTo850 never calls setWay. They also have no
// codec variant, since that function would treat kCodec like the front end.
const Case kCases[] = {
    {"mbrtowc+wcrtomb UTF-8", perChar, {true, "en_US.UTF-8", "C.UTF-8"}, true},
    {"mbrtowc+wcrtomb IBM-850", perChar, {false, "de_DE.IBM-850", "de_DE.ISO-8859-1"}, true},
    {"mbstowcs UTF-8", wholeString, {true, "en_US.UTF-8", "C.UTF-8"}, true},
    {"mbstowcs IBM-850", wholeString, {false, "de_DE.IBM-850", "de_DE.ISO-8859-1"}, true},
    {"iconv UTF-8 to IBM-850, one call", iconvTo850, {true}, false},
    {"iconv UTF-8 to IBM-850, 4 KiB out", iconvTo850, {false}, false},
};

void printAll(const RunTimes &times)
{
    std::printf("\nRatio of the medians (below 1: the first is faster)\n");
    for (const Case &c : kCases) {
        // The lookup names must be built exactly as main builds them when registering.
        const double rHost = times.ratio(sideName(c.name, kWayNames[kFrontEnd]), sideName(c.name, kWayNames[kHost]));
        std::printf("%-36s corvx0 / host %6.2f", c.name, rHost);
        if (c.fCodec)
            std::printf("   front end / codec %6.2f",
                        times.ratio(sideName(c.name, kWayNames[kFrontEnd]), sideName(c.name, kWayNames[kCodec])));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    for (const Case &c : kCases)
        for (int iOrder = 0; iOrder < 2; ++iOrder)
            for (int i = 0; i < 3; ++i) {
                // The first pass runs front end, codec, host and the second the reverse, so a
                // drift during the program does not favour one side. Both passes register under
                // the same names.
                const Way way = Way(iOrder ? 2 - i : i);
                if (way == kCodec && !c.fCodec)
                    continue;
                benchmark::RegisterBenchmark(sideName(c.name, kWayNames[way]).c_str(), c.bench, way, c.text)
                    ->MinTime(0.3)
                    ->Repetitions(3)
                    ->UseRealTime();
            }
    return runAndPrint(argc, argv, printAll);
}
