// The file searches along environment lists, in a program of the runtime
// over a fixture of folders and programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../sys/run_program.h"

TEST(PathSearch, ProgramsAlongTheListsWithSuffixes)
{
    namespace fs = std::filesystem;
    fs::create_directories("bin");
    fs::create_directories("tools/d");
    fs::create_directories("d");
    for (const char *name : {"tools/x.exe", "tools/y.cmd", "local.exe"}) {
        std::ofstream(name) << "program";
        fs::permissions(name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    diag::ChildRun r = diag::run("path_search", "search", {"PATH=bin;tools"});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
}
