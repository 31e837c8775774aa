// The collation that a locale object gives the character and string calls
// of the Unicode API. The driver links the platform itself and starts it as
// the platform module would.
#include <gtest/gtest.h>
#include <os2/unicode.h>

#include "unicode_locale.h"

using os2::unicode::Collation;
using os2::unicode::localeCollation;

TEST(UnicodeLocaleCollation, CodePointForCAndAlphabeticForTheNationalLocales)
{
    const struct {
        const char *name;
        Collation want;
    } cases[] = {{"C", Collation::CodePoint}, {"POSIX", Collation::CodePoint}, {"en_US", Collation::Alphabetic},
                 {"de_DE", Collation::Alphabetic}, {"fr_FR", Collation::Alphabetic}, {"ja_JP", Collation::Alphabetic}};
    for (const auto &c : cases) {
        LocaleObject lobj = nullptr;
        ASSERT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, c.name, &lobj), ULS_SUCCESS) << c.name;
        Collation got = c.want == Collation::CodePoint ? Collation::Alphabetic : Collation::CodePoint;
        EXPECT_TRUE(localeCollation(lobj, &got)) << c.name;
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(UniFreeLocaleObject(lobj), ULS_SUCCESS);
        EXPECT_FALSE(localeCollation(lobj, &got)) << c.name << " after its free";
    }
    int notAnObject[4] = {};
    Collation untouched = Collation::Alphabetic;
    EXPECT_FALSE(localeCollation(nullptr, &untouched));
    EXPECT_FALSE(localeCollation(notAnObject, &untouched));
    EXPECT_EQ(untouched, Collation::Alphabetic);
}
