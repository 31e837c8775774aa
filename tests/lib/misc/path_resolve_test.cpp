// The path-name calls that look at the file system or the code page, in a
// program of the runtime with an HPFS and a FAT drive.
#include <gtest/gtest.h>
#include <os2/hostbridge.h>

#include <filesystem>
#include <fstream>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    namespace fs = std::filesystem;
    fs::create_directories("dsub");
    fs::create_directories("esub");
    std::ofstream("dsub/File.TXT") << "x";
    ASSERT_EQ(os2SetDrive(4, fs::absolute("dsub").c_str(), "HPFS"), NO_ERROR);
    ASSERT_EQ(os2SetDrive(5, fs::absolute("esub").c_str(), "FAT"), NO_ERROR);
    diag::ChildRun r = diag::run("path_resolve", word, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
}

}  // namespace

TEST(PathResolve, RealpathAndItsKin) { expectGroup("resolve"); }
TEST(PathResolve, NamesOnUpperCaseDrivesAreLowerCased) { expectGroup("lower"); }
TEST(PathResolve, DoubleByteCharactersAreNeverSeparators) { expectGroup("dbcs"); }
