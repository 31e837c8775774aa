// The module search path of a process: BEGINLIBPATH, LIBPATH, the
// executable's folder, ENDLIBPATH and the system's own library folder, in
// that order. DosLoadModule searches it, and a program's host loader gets it
// as its library path, so both find the same modules.
#pragma once

#include <stddef.h>

namespace os2 {

// Host folders separated by ':' into out; the variables come from an OS/2
// environment block. Folders that do not exist are left out. False when out
// is too small for all of them.
bool buildModuleSearchPath(const char *envBlock, const char *exeHostPath, char *out, size_t cbOut);

// The system's library folder, the last of the search path: the folder the
// platform's module was loaded from, or the one the host tool that starts
// programs found beside itself (the build's module folder by default).
void setSystemLibraryFolder(const char *folder, size_t n);

// Looks a variable up in an OS/2 environment block.
const char *environmentValue(const char *envBlock, const char *name);

}  // namespace os2
