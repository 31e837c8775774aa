// The modules a program needs, resolved before it starts, so that its host
// loader is handed their paths and searches no folder for them.
#pragma once

#include <stddef.h>

namespace os2 {

// Writes into out the host paths of the modules the ELF image in imageFd
// needs, directly and through each other, separated by ':' and in the order
// in which the host loader would load them (breadth first), as it would
// find them with the folders of libraryPath (separated by ':') and then its
// own defaults. False, with nothing written, when some module cannot be
// resolved that way or out is too small: the loader then searches as usual.
// With keep, a process that starts programs again keeps the list with what
// it rests on and gives it again while all of that is unchanged.
bool resolvePreloads(int imageFd, const char *libraryPath, char *out, size_t cbOut, bool keep = true);

}  // namespace os2
