// The program-start benchmark's companion: a program of the runtime that
// stays in the instance, as a command shell of a session would, until its
// standard input ends, so that the programs the benchmark starts find the
// instance and the library's shared areas in place.
#define INCL_DOS
#include <os2.h>

int main()
{
    char c;
    ULONG n;
    ULONG done;
    DosWrite(HF_STDOUT, "ready\n", 6, &done);
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
