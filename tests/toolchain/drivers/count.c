/* Writes each argument with its length, one a line, and exits with the
   number of arguments. */
#include <stdlib.h>
#include <string.h>
#define INCL_DOS
#include <os2.h>

static void say(const char *s)
{
    ULONG done;
    DosWrite(HF_STDOUT, s, strlen(s), &done);
}

int main(int argc, char **argv)
{
    char number[12];
    for (int i = 1; i < argc; ++i) {
        say(_ltoa((long)strlen(argv[i]), number, 10));
        say(" ");
        say(argv[i]);
        say("\n");
    }
    return argc - 1;
}
