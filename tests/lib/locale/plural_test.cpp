// Plural rules of message catalogs, in a program of the runtime.
#include "expect_group.h"

TEST(PluralRules, HeadersGiveRulesFormsAndTheDefault) { expectGroup("locale_plural", "rules"); }
