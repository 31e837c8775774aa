// Directory streams, getdents and directory trees in a program of the
// runtime, on a JFS, an HPFS and a FAT drive.
#include <unistd.h>

#include <filesystem>

#include "misc_program.h"

namespace {

void expectGroup(const char *word)
{
    misc::makeTestDrives();
    std::filesystem::create_directories("loop");
    ASSERT_EQ(symlink(".", "loop/selfselfselfself"), 0);
    misc::expectChecksPass("dir_streams", word, {"TZ=EST5"});
}

}  // namespace

TEST(DirStreams, ListingsPositionsAndSerialNumbers) { expectGroup("streams"); }
TEST(DirStreams, FailuresOfOpendirAndGetdents) { expectGroup("errors"); }
TEST(DirStreams, TreesReadSortedAndFreed) { expectGroup("trees"); }
TEST(DirStreams, SplitRestoresTheCurrentDirectory) { expectGroup("split"); }
