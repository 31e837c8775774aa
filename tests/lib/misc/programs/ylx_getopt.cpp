// _ylx_getopt over the words of the command line: the first three are the
// mode, the switch characters and the option string, the rest argv (with
// its argv[0]). Each call prints "ret optarg optind" (optarg "-" when
// null, ret as a number); after -1 the program prints the final argv.
// "restart" as the mode runs the words twice, restarting by optind 0;
// "late" sets the permuting mode after the first call.
#include <stdlib.h>
#include <string.h>
#include <ylx_getopt.h>

#include "../../str/programs/checks.h"

namespace {

void outNumber(int i)
{
    char ach[12];
    int n = sizeof(ach);
    unsigned u = i < 0 ? unsigned(-i) : unsigned(i);
    do
        ach[--n] = char('0' + u % 10);
    while (u /= 10);
    if (i < 0)
        ach[--n] = '-';
    out(ach + n, sizeof(ach) - n);
}

void parse(int argc, char **argv, const char *pszOptions, bool fLate)
{
    for (bool fFirst = true;; fFirst = false) {
        int rc = _ylx_getopt(argc, argv, pszOptions);
        if (fLate && fFirst)
            _ylx_optmode = OPTMODE_PERMUTE;
        outNumber(rc);
        out(" ");
        out(_ylx_optarg ? _ylx_optarg : "-");
        out(" ");
        outNumber(_ylx_optind);
        out("\n");
        if (rc == -1)
            break;
    }
    for (int i = 0; i < argc; ++i) {
        out(argv[i]);
        out(i + 1 < argc ? " " : "\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 1;
    const bool fRestart = !strcmp(argv[1], "restart"), fLate = !strcmp(argv[1], "late");
    _ylx_optmode = fRestart || fLate ? 0 : atoi(argv[1]);
    _ylx_optswchar = argv[2];
    parse(argc - 4, argv + 4, argv[3], fLate);
    // After the end every call gives -1 until a restart.
    if (_ylx_getopt(argc - 4, argv + 4, argv[3]) != -1)
        out("not done\n");
    if (fRestart || fLate) {
        _ylx_optind = 0;
        parse(argc - 4, argv + 4, argv[3], false);
    }
    return 0;
}
