// The resolution of a lazy import: the module is loaded on first use and
// the function looked up in it by ordinal (a symbol value below 10000) or
// by name; both cells are written with atomic exchanges, so two threads
// resolving at once store the same values harmlessly. A module or entry
// that cannot be had ends the process: there is no way back into a caller
// that is already on its way into the function.
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/os2calls.h>

namespace {

constexpr ULONG kOrdinalLimit = 10000;

// The reason of the failure, built without the heap or the streams.
class Text {
public:
    Text &add(const char *psz)
    {
        while (*psz && cch_ < sizeof(ach_) - 1)
            ach_[cch_++] = *psz++;
        ach_[cch_] = '\0';
        return *this;
    }
    Text &add(ULONG u)
    {
        char achDigits[12];
        int i = sizeof(achDigits) - 1;
        achDigits[i] = '\0';
        do
            achDigits[--i] = char('0' + u % 10);
        while (u /= 10);
        return add(&achDigits[i]);
    }
    const char *get() const { return ach_; }
    ULONG length() const { return cch_; }

private:
    char ach_[CCHMAXPATH * 2 + 64] = "";
    ULONG cch_ = 0;
};

[[noreturn]] void fail(const Text &why)
{
    static const char szBanner[] = "lazy import failure!\n\r";
    ULONG cbDone;
    DosWrite(HF_STDERR, szBanner, sizeof(szBanner) - 1, &cbDone);
    DosWrite(HF_STDERR, why.get(), why.length(), &cbDone);
    DosWrite(HF_STDERR, "\r\n", 2, &cbDone);
    abort();
}

bool isOrdinal(const char *pszSymbol)
{
    return (ULONG)pszSymbol < kOrdinalLimit;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void *lazyimpResolve(HMODULE *phmod, const char *pszModule,
                                                                      void **ppfn, const char *pszSymbol)
{
    HMODULE hmod = __atomic_load_n(phmod, __ATOMIC_ACQUIRE);
    if (!hmod) {
        char szFailing[CCHMAXPATH] = "";
        if (APIRET rc = DosLoadModule(szFailing, sizeof(szFailing), pszModule, &hmod); rc != NO_ERROR)
            fail(Text().add("cannot load module '").add(pszModule).add("' (rc=").add(rc).add(", failing object '")
                     .add(szFailing).add("')"));
        (void)__atomic_exchange_n(phmod, hmod, __ATOMIC_ACQ_REL);
    }
    PFN pfn = nullptr;
    APIRET rc = isOrdinal(pszSymbol) ? DosQueryProcAddr(hmod, (ULONG)pszSymbol, nullptr, &pfn)
                                     : DosQueryProcAddr(hmod, 0, pszSymbol, &pfn);
    if (rc != NO_ERROR) {
        Text why;
        why.add("no entry ");
        if (isOrdinal(pszSymbol))
            why.add("#").add((ULONG)pszSymbol);
        else
            why.add("'").add(pszSymbol).add("'");
        fail(why.add(" in module '").add(pszModule).add("' (rc=").add(rc).add(")"));
    }
    (void)__atomic_exchange_n(ppfn, (void *)pfn, __ATOMIC_ACQ_REL);
    return (void *)pfn;
}

void *__lazyimp_resolver2(HMODULE *phmod, const char *pszModule, void **ppfn, const char *pszSymbol)
{
    return lazyimpResolve(phmod, pszModule, ppfn, pszSymbol);
}
