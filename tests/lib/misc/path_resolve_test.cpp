// The path-name calls that look at the file system or the code page, in a
// program of the runtime with an HPFS and a FAT drive.
#include <fstream>

#include "misc_program.h"

namespace {

void expectGroup(const char *word)
{
    misc::makeTestDrives();
    std::ofstream("dsub/File.TXT") << "x";
    misc::expectChecksPass("path_resolve", word);
}

}  // namespace

TEST(PathResolve, RealpathAndItsKin) { expectGroup("resolve"); }
TEST(PathResolve, NamesOnUpperCaseDrivesAreLowerCased) { expectGroup("lower"); }
TEST(PathResolve, DoubleByteCharactersAreNeverSeparators) { expectGroup("dbcs"); }
