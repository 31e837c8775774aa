// Registers three exit-list routines out of order; each prints its letter,
// whether the process is marked as ending, and the termination code.
#include "out.h"

static void report(char letter, ULONG term)
{
    char line[4] = {letter, (os2LocalInfo()->rfProcStatus & 0x47) ? '1' : '0', char('0' + term), ';'};
    out(line, 4);
    DosExitList(EXLST_EXIT, nullptr);
}

static void APIENTRY routineA(ULONG term) { report('A', term); }
static void APIENTRY routineB(ULONG term) { report('B', term); }
static void APIENTRY routineC(ULONG term) { report('C', term); }
static void APIENTRY removed(ULONG term) { report('X', term); }

int main()
{
    platformAlone();
    DosExitList(EXLST_ADD | 0x9000, routineC);
    DosExitList(EXLST_ADD | 0x1000, routineA);
    DosExitList(EXLST_ADD | 0x5000, routineB);
    DosExitList(EXLST_ADD | 0x2000, removed);
    DosExitList(EXLST_REMOVE, removed);
    if (parseNumber(commandTail()) == 1) {
        // Wait to be killed.
        char c;
        ULONG n;
        out("ready;");
        DosRead(HF_STDIN, &c, 1, &n);
    }
    DosExit(EXIT_PROCESS, 7);
}
