// strsignal: the description of a signal; for a number outside the table,
// "Unknown signal: " and the number, in one buffer shared by the process.
#include <signal.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr char kUnknown[] = "Unknown signal: ";
char ebuf[sizeof(kUnknown) + 12];

}  // namespace

char *strsignal(int iSignalNo)
{
    if (static_cast<unsigned>(iSignalNo) < static_cast<unsigned>(sys_nsig))
        return const_cast<char *>(sys_siglist[iSignalNo]);
    memcpy(ebuf, kUnknown, sizeof(kUnknown) - 1);
    _ltoa(iSignalNo, ebuf + sizeof(kUnknown) - 1, 10);
    return ebuf;
}
