// iconv: each group of checks in a process of its own.
#include "expect_group.h"

TEST(Iconv, PiecesJoinToTheOneCallTextAndErrorsStopAtTheCharacter) { expectGroup("locale_iconv", "convert"); }
TEST(Iconv, ForkedChildConvertsWithItsParentsDescriptor) { expectGroup("locale_iconv", "fork"); }
