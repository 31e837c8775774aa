// The current-directory and drive calls in a program of the runtime, with
// drives of several file systems.
#include <filesystem>
#include <fstream>

#include "misc_program.h"

namespace {

void expectGroup(const char *word)
{
    misc::makeTestDrives();
    std::filesystem::create_directories("dsub/x");
    std::filesystem::create_directories("esub/y");
    std::filesystem::create_directories("other");
    std::ofstream("file") << "x";
    misc::expectChecksPass("current_dir", word);
}

}  // namespace

TEST(CurrentDir, QueriesOfDirectoriesDrivesAndLabels) { expectGroup("queries"); }
TEST(CurrentDir, ChangesOfDirectoriesAndDrives) { expectGroup("changes"); }
