// The file searches along environment lists, in a program of the runtime
// over a fixture of folders and programs.
#include <filesystem>
#include <fstream>

#include "misc_program.h"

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
    misc::expectChecksPass("path_search", "search", {"PATH=bin;tools"});
}
