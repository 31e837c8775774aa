// Writes to an address nobody may write: no handler takes the access
// violation, so the process ends with a trap and a register report.
#include "out.h"

int main()
{
    platformAlone();
    out("before\n");
    *reinterpret_cast<volatile int *>(0x10) = 5;
    out("after\n");
    return 0;
}
