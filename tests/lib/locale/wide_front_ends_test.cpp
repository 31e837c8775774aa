// The wide-character front ends: each group of checks in a process of its
// own.
#include "expect_group.h"

TEST(WideFrontEnds, BytesCasesAndMappings) { expectGroup("locale_wide", "bytes"); }
TEST(WideFrontEnds, StringsStatesAndGenericLoops) { expectGroup("locale_wide", "strings"); }
TEST(WideFrontEnds, NumbersFromWideText) { expectGroup("locale_wide", "numbers"); }
TEST(WideFrontEnds, WcsftimeThroughTheMultibyteForm) { expectGroup("locale_wide", "time"); }
