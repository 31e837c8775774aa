// The checks of the locale test programs: a failed check prints its line,
// what it checked and, for a comparison, the value it got and the value it
// wanted; the program's exit status is the number of failed checks.
#pragma once

#include "../../../platform/programs/out.h"

inline int gcFailed;

inline void reportFailure(int iLine, const char *pszWhat, const char *pszCase, ULONG ulGot, ULONG ulWant,
                          bool fValues)
{
    out("failed at line 0x");
    outHex(ULONG(iLine));
    out(": ");
    out(pszWhat);
    if (pszCase) {
        out(" [");
        out(pszCase);
        out("]");
    }
    if (fValues) {
        out(" got 0x");
        outHex(ulGot);
        out(" want 0x");
        outHex(ulWant);
    }
    out("\n");
    ++gcFailed;
}

// CHECK(condition); CHECK_EQ(got, want), compared as 32-bit values. The
// _IN forms name the case of a table (a string) that failed.
#define CHECK_IN(f, pszCase) \
    ((f) ? (void)0 : reportFailure(__LINE__, #f, (pszCase), 0, 0, false))
#define CHECK_EQ_IN(got, want, pszCase)                                                  \
    do {                                                                                 \
        const ULONG ulGot_ = ULONG(got), ulWant_ = ULONG(want);                          \
        if (ulGot_ != ulWant_)                                                           \
            reportFailure(__LINE__, #got " == " #want, (pszCase), ulGot_, ulWant_, true); \
    } while (0)
#define CHECK(f) CHECK_IN(f, nullptr)
#define CHECK_EQ(got, want) CHECK_EQ_IN(got, want, nullptr)

// The sign of a comparison result: -1, 0 or 1.
inline int sign(long v)
{
    return v < 0 ? -1 : v > 0;
}

// Runs the group of checks the first word of the argument tail names and
// returns the exit status; an unknown word is one failure.
struct CheckGroup {
    const char *pszWord;
    void (*pfn)();
};

template <unsigned N>
int runGroup(const CheckGroup (&aGroups)[N])
{
    for (const CheckGroup &g : aGroups) {
        if (commandIs(g.pszWord)) {
            g.pfn();
            return gcFailed;
        }
    }
    out("no such group\n");
    return 1;
}
