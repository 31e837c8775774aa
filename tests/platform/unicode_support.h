// What the Unicode API's tests share: a scoped locale object and the check
// that a pseudo-module gives each entry of its ordinal list.
#ifndef TESTS_PLATFORM_UNICODE_SUPPORT_H
#define TESTS_PLATFORM_UNICODE_SUPPORT_H

#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>

namespace unitest {

// A locale object made from a char name, freed at the end of the scope.
class Locale {
public:
    explicit Locale(const char *name) { rc_ = UniCreateLocaleObject(UNI_MBS_STRING_POINTER, name, &lobj_); }
    ~Locale()
    {
        if (rc_ == ULS_SUCCESS)
            EXPECT_EQ(UniFreeLocaleObject(lobj_), ULS_SUCCESS);
    }
    Locale(const Locale &) = delete;
    Locale &operator=(const Locale &) = delete;
    int rc() const { return rc_; }
    LocaleObject get() const { return lobj_; }
    operator LocaleObject() const { return lobj_; }

private:
    LocaleObject lobj_ = nullptr;
    int rc_;
};

struct Entry {
    ULONG ordinal;
    PFN   function;
};

// The entries of one pseudo-module's ordinal list, for instance
// OS2_UCONV_ORDINALS(UNITEST_ENTRY).
#define UNITEST_ENTRY(module, ordinal, name, bits) {ordinal, reinterpret_cast<PFN>(&name)},

// Loads the module and checks that every ordinal gives the platform's
// function; the module stays loaded (its handle in *phmod) for more checks.
template <size_t N>
void expectEntriesByOrdinal(const char *module, const Entry (&entries)[N], HMODULE *phmod)
{
    char fail[32] = "";
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, module, phmod), NO_ERROR) << module;
    for (const Entry &e : entries) {
        PFN got = nullptr;
        EXPECT_EQ(DosQueryProcAddr(*phmod, e.ordinal, nullptr, &got), NO_ERROR) << module << " " << e.ordinal;
        EXPECT_EQ(got, e.function) << module << " " << e.ordinal;
    }
}

}  // namespace unitest

#endif
