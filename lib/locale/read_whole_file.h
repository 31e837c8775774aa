// A whole file read into a heap block, for the locale's data files: the
// path goes through the path rewriting, the contents get a NUL after them.
#pragma once

namespace corvx0::locale {

// The first cbMax bytes (at most) of the file in a block of malloc with a
// NUL after them, and their number in *pcb; null when the file cannot be
// opened or read or memory runs short.
char *readWholeFile(const char *pszPath, unsigned long cbMax, unsigned long *pcb);

}  // namespace corvx0::locale
