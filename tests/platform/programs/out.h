// Output helpers of the test programs, which run without a C library.
#pragma once

#include <os2.h>

inline ULONG textLength(const char *s)
{
    ULONG n = 0;
    while (s[n])
        ++n;
    return n;
}

inline void out(const char *s, ULONG n)
{
    ULONG done;
    DosWrite(HF_STDOUT, s, n, &done);
}

inline void out(const char *s) { out(s, textLength(s)); }

inline void outHex(ULONG v)
{
    char buf[8];
    for (int i = 7; i >= 0; --i, v >>= 4)
        buf[i] = "0123456789abcdef"[v & 15];
    out(buf, 8);
}

inline void outBytes(const char *p, ULONG n)
{
    for (ULONG i = 0; i < n; ++i) {
        char b[2] = {"0123456789abcdef"[(unsigned char)p[i] >> 4], "0123456789abcdef"[p[i] & 15]};
        out(b, 2);
    }
}

// Length of a block that ends at the first pair of zero bytes.
inline ULONG blockLength(const char *p)
{
    ULONG i = 1;
    while (p[i - 1] || p[i])
        ++i;
    return i + 1;
}

inline ULONG parseNumber(const char *s)
{
    ULONG v = 0;
    while (*s == ' ')
        ++s;
    bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex)
        s += 2;
    for (;; ++s) {
        char c = *s;
        if (c >= '0' && c <= '9')
            v = v * (hex ? 16 : 10) + ULONG(c - '0');
        else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            v = v * 16 + ULONG((c | 0x20) - 'a' + 10);
        else
            break;
    }
    return v;
}

// The argument tail of the command line.
inline const char *commandTail()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    return pib->pib_pchcmd + textLength(pib->pib_pchcmd) + 1;
}

// The word after the one at p: past the spaces, the word and the spaces
// after it.
inline const char *nextWord(const char *p)
{
    while (*p == ' ')
        ++p;
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}

// What follows the first word (the command) of the argument tail.
inline const char *commandArgument() { return nextWord(commandTail()); }

// "key=value\n" with the value in hex, in one write, so that the lines of
// threads that report at the same time do not run into each other.
inline void outKey(const char *key, ULONG v)
{
    char line[128];
    ULONG n = 0;
    for (; key[n] && n < sizeof(line) - 10; ++n)
        line[n] = key[n];
    line[n++] = '=';
    for (int i = 7; i >= 0; --i, v >>= 4)
        line[n + i] = "0123456789abcdef"[v & 15];
    n += 8;
    line[n++] = '\n';
    out(line, n);
}

// Gives the program the platform's own handling of exceptions and console
// signals: the exception handler and the signal focus the runtime's
// start-up took for the main thread are given back.
inline void platformAlone()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    DosUnsetExceptionHandler(static_cast<PEXCEPTIONREGISTRATIONRECORD>(tib->tib_pexchain));
    ULONG cTimes;
    DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &cTimes);
}

// Is the first word of the argument tail this word?
inline bool commandIs(const char *word)
{
    const char *tail = commandTail();
    while (*tail == ' ')
        ++tail;
    ULONG n = textLength(word);
    for (ULONG i = 0; i < n; ++i)
        if (tail[i] != word[i])
            return false;
    return tail[n] == '\0' || tail[n] == ' ';
}
