// A program whose library start-up loads the hooks of LIBC_HOOK_DLLS; it
// only says that main ran.
#include "../../../platform/programs/out.h"

int main()
{
    out("main ran\n");
    return 0;
}
