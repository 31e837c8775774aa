// Removes the variables named by its arguments from the environment start-up
// built, then prints what is left, one "env=" line per entry, and whether
// the start-up array is still the current one.
#include <os2.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"

extern "C" char **_org_environ;

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (unsetenv(argv[i]) != 0)
            return 1;
    for (char **ppsz = environ; *ppsz; ++ppsz) {
        out("env=");
        out(*ppsz);
        out("\n");
    }
    out(environ == _org_environ ? "array=start-up\n" : "array=moved\n");
    return 0;
}
