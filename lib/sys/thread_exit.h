// The last step of every thread the library ends: DosExit, for the whole
// process when the thread is thread 1.
#pragma once

namespace corvx0::threads {

[[noreturn]] void exitThread(unsigned tid, const char *pszFunction);

}  // namespace corvx0::threads
