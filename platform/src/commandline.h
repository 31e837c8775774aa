// The OS/2 command line of a process started from the host: the program
// name, then the arguments joined by blanks and quoted the way the
// runtime's command-line parser reads them back.
#pragma once

#include <stddef.h>

namespace os2 {

// Bytes of "argv[0]\0tail\0\0" ("argv[0]\0\0" without arguments).
size_t composedCommandLineLength(int argc, char *const *argv);
// Writes it; out must hold composedCommandLineLength() bytes.
void composeCommandLine(int argc, char *const *argv, char *out);

}  // namespace os2
