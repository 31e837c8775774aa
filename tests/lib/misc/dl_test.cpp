// The dl calls in programs of the runtime, and the lazy-import resolver
// that binds through them.
#include <gtest/gtest.h>

#include <filesystem>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    diag::ChildRun r = diag::run("dl_calls", word, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out;
    EXPECT_EQ(r.out, "");
}

}  // namespace

TEST(DynamicLoading, OpenLookUpCloseAndTheLastError) { expectGroup("calls"); }

TEST(DynamicLoading, ALongSymbolNameIsCutInTheMessage) { expectGroup("long"); }

TEST(DynamicLoading, RelativePathsLoadAndTheCurrentFolderIsNotSearched)
{
    namespace fs = std::filesystem;
    fs::create_directory("mods");
    fs::copy_file(OS2_TEST_PROGRAMS "/dltest.dll", "mods/plant.dll");
    fs::copy_file(OS2_TEST_PROGRAMS "/dltest.dll", "plant.dll");
    expectGroup("paths");
}

TEST(DynamicLoading, AForkedChildUsesItsParentsHandles) { expectGroup("fork"); }
