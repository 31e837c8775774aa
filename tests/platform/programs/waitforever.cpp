// Blocks reading its standard input until it is killed or the input ends.
#include "out.h"

int main()
{
    platformAlone();
    char c;
    ULONG n;
    out("ready\n");
    DosRead(HF_STDIN, &c, 1, &n);
    return 5;
}
