// The current-directory and drive queries in a program of the runtime,
// with drives of several file systems.
#include <gtest/gtest.h>
#include <os2/hostbridge.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    namespace fs = std::filesystem;
    fs::create_directories("dsub/x");
    fs::create_directories("esub/y");
    fs::create_directories("other");
    std::ofstream("file") << "x";
    ASSERT_EQ(os2SetDrive(4, fs::absolute("dsub").c_str(), "HPFS"), NO_ERROR);
    ASSERT_EQ(os2SetDrive(5, fs::absolute("esub").c_str(), "FAT"), NO_ERROR);
    diag::ChildRun r = diag::run("current_dir", word, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
}

}  // namespace

TEST(CurrentDir, QueriesOfDirectoriesDrivesAndLabels) { expectGroup("queries"); }
TEST(CurrentDir, ChangesOfDirectoriesAndDrives) { expectGroup("changes"); }
