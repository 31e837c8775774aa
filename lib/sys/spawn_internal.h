// The parts of the spawn back end: the child's inheritance block and the
// interpreter of a script.
#pragma once

#include <stddef.h>

namespace corvx0::spawn {

// The inheritance block of a child, in the shared pool: the descriptor
// bundles, the file-system records, the signal record and the string area
// behind a 24-byte header. On success the descriptor table stays locked
// until __libc_fhInheritDone; NULL with errno (ENOMEM) otherwise.
void *buildInheritance();

// The command line that runs the script pszScript (a native path) through
// its interpreter, when it has one: a batch file through the command
// interpreter, a file whose first line starts with "#!" through the
// program named there. The caller's arguments after argument 0
// (pachArgs, cArgs, from the request) follow the script's path. The
// interpreter's native path goes to pszInterp (260 bytes). 0 with the
// heap line in *ppchLine, 1 when the file is no script, or a negated errno.
int scriptCommandLine(const char *pszScript, const char *pachArgs, unsigned cArgs, bool fQuoteWild,
                      char *pszInterp, char **ppchLine);

}  // namespace corvx0::spawn
