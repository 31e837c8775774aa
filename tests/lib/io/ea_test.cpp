// The extended-attribute interface in programs of the runtime, each group
// of checks in a process of its own, and attributes written by one
// process and read back by another.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *pszWord)
{
    EXPECT_EQ(diag::runClean("ea_calls", pszWord, {}).out, "");
}

}  // namespace

TEST(ExtendedAttributes, SingleAttributesByPathAndHandle) { expectGroup("single"); }
TEST(ExtendedAttributes, DescriptorEditsInMemory) { expectGroup("edit"); }
TEST(ExtendedAttributes, DescriptorsReadAndWriteFiles) { expectGroup("file"); }
TEST(ExtendedAttributes, ListFormatsAndMalformedLists) { expectGroup("lists"); }
TEST(ExtendedAttributes, FiveHundredAttributesRoundTrip) { expectGroup("many"); }

TEST(ExtendedAttributes, AnotherProcessReadsWhatOneWrote)
{
    expectGroup("put 40");
    expectGroup("check 40");
}
