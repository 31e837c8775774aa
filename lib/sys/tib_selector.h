// Calls into OS/2 from code where FS may not hold the thread-information
// selector: a scope that loads DosTIB into FS for the call and puts the
// previous selector back afterwards.
#pragma once

#include <os2/process.h>

namespace corvx0 {

class TibSelectorScope {
public:
    TibSelectorScope()
    {
        __asm__ __volatile__("movw %%fs, %0" : "=r"(saved_));
        unsigned short sel = OS2_TIB_SELECTOR;
        if (sel != saved_)
            __asm__ __volatile__("movw %0, %%fs" : : "r"(sel) : "memory");
    }
    ~TibSelectorScope()
    {
        unsigned short now;
        __asm__ __volatile__("movw %%fs, %0" : "=r"(now));
        if (now != saved_)
            __asm__ __volatile__("movw %0, %%fs" : : "r"(saved_) : "memory");
    }
    TibSelectorScope(const TibSelectorScope &) = delete;
    TibSelectorScope &operator=(const TibSelectorScope &) = delete;

private:
    unsigned short saved_;
};

}  // namespace corvx0
