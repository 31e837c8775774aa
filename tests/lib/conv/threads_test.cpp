// Conversions in several threads at once and a conversion that runs out
// of memory, each in a program of its own.
#include <gtest/gtest.h>

#include "os2test.h"

TEST(ConversionThreads, EightThreadsConvertLongTextsAtOnce)
{
    os2test::ChildRun r = os2test::runChild("conv_threads", "");
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
}

TEST(ConversionMemory, FullHeapGivesEnomemThenTheValue)
{
    os2test::ChildRun r = os2test::runChild("conv_out_of_memory", "");
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
}
