// A first program for the runtime: greets, then shows the command line it
// was given, one string per line.
#define INCL_DOS
#include <os2.h>

static ULONG length(const char *s)
{
    ULONG n = 0;
    while (s[n])
        ++n;
    return n;
}

static void say(const char *s)
{
    ULONG done;
    DosWrite(HF_STDOUT, s, length(s), &done);
}

int main()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    say("Hello from corvx0.\n");
    say("program:   ");
    say(pib->pib_pchcmd);
    say("\narguments: ");
    say(pib->pib_pchcmd + length(pib->pib_pchcmd) + 1);
    say("\n");
    return 0;
}
