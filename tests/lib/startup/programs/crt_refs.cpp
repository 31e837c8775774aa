// The C runtime reference count of a program: the library's own load
// holds one reference; three more, then four terminations and one too
// many.
#include <os2.h>
#include <PellanLIBC/initterm.h>

#include "../../../platform/programs/out.h"

int main()
{
    for (int i = 0; i < 3; ++i)
        _CRT_init();
    for (int i = 0; i < 5; ++i)
        _CRT_term();
    out("done\n");
    return 0;
}
