// Eight threads converting long texts at once: strtod of 64 texts of 301
// digits (the exact path) and __dtoa of the results, twenty rounds each,
// against the values one thread found first. The exit code is the number
// of threads that saw a difference.
#include <os2.h>
#include <gdtoa.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kcTexts = 64;
constexpr int kcThreads = 8;

char gaachTexts[kcTexts][320];
unsigned long long gauWant[kcTexts];
int gafFailed[kcThreads];

unsigned long long bitsOf(double d)
{
    unsigned long long u;
    memcpy(&u, &d, 8);
    return u;
}

void convert(void *pvIndex)
{
    const int k = static_cast<int>(reinterpret_cast<long>(pvIndex));
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kcTexts; ++i) {
            int j = (i + k) % kcTexts;
            double d = strtod(gaachTexts[j], nullptr);
            if (bitsOf(d) != gauWant[j])
                gafFailed[k] = 1;
            int decpt, sign;
            char *p = __dtoa(d, 0, 0, &decpt, &sign, nullptr);
            if (!p)
                gafFailed[k] = 1;
            __freedtoa(p);
        }
    }
}

}  // namespace

int main()
{
    unsigned uSeed = 12345;
    for (int i = 0; i < kcTexts; ++i) {
        char *p = gaachTexts[i];
        for (int j = 0; j < 301; ++j) {
            uSeed = uSeed * 1103515245 + 12345;
            *p++ = static_cast<char>('0' + (j == 0 ? 1 + (uSeed >> 16) % 9 : (uSeed >> 16) % 10));
        }
        strcpy(p, i % 2 ? "e-500" : "e-100");
        gauWant[i] = bitsOf(strtod(gaachTexts[i], nullptr));
    }
    int aTids[kcThreads];
    for (int k = 0; k < kcThreads; ++k)
        aTids[k] = _beginthread(convert, nullptr, 0, reinterpret_cast<void *>(static_cast<long>(k)));
    for (int k = 0; k < kcThreads; ++k) {
        TID tid = static_cast<TID>(aTids[k]);
        DosWaitThread(&tid, DCWW_WAIT);
    }
    int cFailed = 0;
    for (int k = 0; k < kcThreads; ++k)
        cFailed += gafFailed[k];
    return cFailed;
}
