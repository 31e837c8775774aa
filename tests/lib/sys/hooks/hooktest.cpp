// hooktest.dll: a hook library for LIBC_HOOK_DLLS. Each entry point
// writes one line to standard output about how it was called.
#include <os2.h>

namespace {

typedef int (*Resolver)(unsigned long hmod, const char *pszSymbol, void **ppfn);

// The length is counted by hand and the output goes straight to DosWrite, as os2.h is the only
// header here.
void say(const char *s)
{
    ULONG n = 0, done;
    while (s[n])
        ++n;
    DosWrite(HF_STDOUT, s, n, &done);
}

// Digits are filled in from the right, so 42 comes out as key=0000002a. buf has no terminator,
// which is why it is written by length and not through say.
void sayHex(const char *key, ULONG v)
{
    char buf[8];
    for (int i = 7; i >= 0; --i, v >>= 4)
        buf[i] = "0123456789abcdef"[v & 15];
    say(key);
    say("=");
    ULONG done;
    DosWrite(HF_STDOUT, buf, 8, &done);
    say(" ");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int hookProbe()
{
    return 42;
}

__attribute__((visibility("default"))) int hookGeneric(unsigned long hmod, Resolver pfnResolve)
{
    HMODULE hmodSelf = 0;
    DosQueryModuleHandle("hooktest", &hmodSelf);
    void *pfn = nullptr;
    int rcByName = pfnResolve(hmod, "hookProbe", &pfn);
    void *pfnOrdinal = nullptr;
    // The pointer's value is the ordinal itself, not the address of a string: 3 must match
    // hookProbe's entry in __os2_ordinal_table.
    int rcByOrdinal = pfnResolve(hmod, reinterpret_cast<const char *>(3), &pfnOrdinal);
    void *pfnNone = nullptr;
    say("generic: ");
    sayHex("own_hmod", hmod == hmodSelf);
    sayHex("by_name", rcByName == 0 && pfn == reinterpret_cast<void *>(hookProbe));
    sayHex("by_ordinal", rcByOrdinal == 0 && pfnOrdinal == reinterpret_cast<void *>(hookProbe));
    // This handle is meant to fail: hooks_test.cpp expects 7f, which is 127, the code it also
    // expects for an unknown symbol.
    sayHex("no_module", ULONG(pfnResolve(static_cast<unsigned long>(-2), "hookProbe", &pfnNone)));
    say("\n");
    return 0;
}

__attribute__((visibility("default"))) int hookPathRewrite(void *pfnAdd, void *pfnRemove, void *pfnRewrite,
                                                           unsigned long hmod)
{
    HMODULE hmodSelf = 0;
    DosQueryModuleHandle("hooktest", &hmodSelf);
    say("pathrewrite: ");
    sayHex("functions", pfnAdd && pfnRemove && pfnRewrite);
    sayHex("own_hmod", hmod == hmodSelf);
    say("\n");
    return 0;
}

__attribute__((visibility("default"))) int hookOther()
{
    say("other: called\n");
    return 0;
}

// An entry with ordinal 0 and no name ends the table.
__attribute__((visibility("default"))) extern const OS2ORDINALENTRY __os2_ordinal_table[] = {
    {3, "hookProbe"},
    {0, nullptr},
};

}
