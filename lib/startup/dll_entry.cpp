// The library's entry routine. The system calls it with the module handle
// and 0 when the library is loaded into a process and 1 when it is
// unloaded; the host loader calls it through the module's initialiser and
// finaliser. It answers 1 for success.
#include <os2/types.h>

namespace {

ULONG libraryEntry(HMODULE hmod, ULONG flag)
{
    return flag <= 1 ? 1 : 0;
}

__attribute__((constructor)) void libraryLoad()
{
    libraryEntry(0, 0);
}

__attribute__((destructor)) void libraryUnload()
{
    libraryEntry(0, 1);
}

}  // namespace
