// The dl calls in programs of the runtime, and the lazy-import resolver
// that binds through them.
#include <filesystem>

#include "misc_program.h"

TEST(DynamicLoading, OpenLookUpCloseAndTheLastError) { misc::expectChecksPass("dl_calls", "calls"); }

TEST(DynamicLoading, ALongSymbolNameIsCutInTheMessage) { misc::expectChecksPass("dl_calls", "long"); }

TEST(DynamicLoading, RelativePathsLoadAndTheCurrentFolderIsNotSearched)
{
    namespace fs = std::filesystem;
    fs::create_directory("mods");
    fs::copy_file(OS2_TEST_PROGRAMS "/dltest.dll", "mods/plant.dll");
    fs::copy_file(OS2_TEST_PROGRAMS "/dltest.dll", "plant.dll");
    misc::expectChecksPass("dl_calls", "paths");
}

TEST(DynamicLoading, AForkedChildUsesItsParentsHandles) { misc::expectChecksPass("dl_calls", "fork"); }
