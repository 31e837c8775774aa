// Ends with DosExit(EXIT_PROCESS, n), n taken from the argument tail.
#include "out.h"

int main()
{
    DosExit(EXIT_PROCESS, parseNumber(commandTail()));
}
