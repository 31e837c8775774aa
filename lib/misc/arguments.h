// The argument vectors that the expansion calls build: each new argument
// is one heap block of its flag byte and its text, the vector a heap array
// grown in fixed steps and kept terminated by a null entry.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "startup/command_line.h"

// The bits of the flag byte before every argument, beside those of the
// command-line parser.
#define __QUARN_ARG_RESPONSE 0x02   // read from a response file
#define __QUARN_ARG_WILDCARD 0x04   // a name a wildcard expanded to
#define __QUARN_ARG_ENV      0x08   // taken from an environment variable
#define __QUARN_ARG_PARENT1  0x10   // passed on by the parent: never a response file or wildcard
#define __QUARN_ARG_PARENT2  0x20   // passed on by the parent: never a wildcard

namespace corvx0 {

inline unsigned argumentFlags(const char *pszArg)
{
    return static_cast<unsigned char>(pszArg[-1]);
}

// A new argument of cch characters at pch, behind its flag byte; null
// when memory runs out.
inline char *newArgument(unsigned fFlags, const char *pch, size_t cch)
{
    char *pb = static_cast<char *>(malloc(cch + 2));
    if (!pb)
        return nullptr;
    pb[0] = char(fFlags);
    memcpy(pb + 1, pch, cch);
    pb[cch + 1] = '\0';
    return pb + 1;
}

inline void freeArgument(char *pszArg)
{
    free(pszArg - 1);
}

class ArgumentVector {
public:
    explicit ArgumentVector(int cStep) : cStep_(cStep) {}
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    // Appends an entry; false when memory runs out (the vector stays).
    bool add(char *psz)
    {
        if (!reserve())
            return false;
        pa_[c_++] = psz;
        pa_[c_] = nullptr;
        return true;
    }

    // Gives the vector away (an empty one when nothing was added); null
    // when memory runs out.
    char **release()
    {
        if (!reserve())
            return nullptr;
        pa_[c_] = nullptr;
        char **pa = pa_;
        pa_ = nullptr;
        c_ = cAlloc_ = 0;
        return pa;
    }

    char **entries() const { return pa_; }
    int count() const { return c_; }

    ~ArgumentVector() { free(pa_); }

private:
    char **pa_ = nullptr;
    int c_ = 0;
    int cAlloc_ = 0;
    int cStep_;

    // Room for one more entry and the null behind it.
    bool reserve()
    {
        if (c_ + 1 < cAlloc_)
            return true;
        auto *pa = static_cast<char **>(realloc(pa_, size_t(cAlloc_ + cStep_) * sizeof(char *)));
        if (!pa)
            return false;
        pa_ = pa;
        cAlloc_ += cStep_;
        return true;
    }
};

}  // namespace corvx0
