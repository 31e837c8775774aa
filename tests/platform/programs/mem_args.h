// Argument words of the memory test programs.
#pragma once

#include "out.h"

// Copies the n-th blank-separated word of the argument tail (from 0) into
// buf; an empty string when there are fewer words.
inline const char *argWord(int n, char *buf, ULONG size)
{
    const char *s = commandTail();
    for (int i = 0;; ++i) {
        while (*s == ' ')
            ++s;
        ULONG len = 0;
        while (s[len] && s[len] != ' ')
            ++len;
        if (i == n || len == 0) {
            if (len >= size)
                len = size - 1;
            for (ULONG k = 0; k < len; ++k)
                buf[k] = s[k];
            buf[len] = 0;
            return buf;
        }
        s += len;
    }
}

inline bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Waits for one byte on the standard input (the test's go-ahead).
inline void awaitGo()
{
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}
