// _ylx_getopt: the option parser of the older runtime. The mode is taken
// when the parser starts (a change waits for the restart by optind 0); in
// the permuting mode the options and the non-options are collected in two
// arrays of one entry per element of argv and written back at the end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <malloc.h>
#include <ylx_getopt.h>

char *_ylx_optarg;
// Index of the next element of argv to read; setting it to 0 restarts the parser at the next call.
int _ylx_optind = 1;
int _ylx_opterr = 1;
int _ylx_optopt;
char *_ylx_optswchar = const_cast<char *>("-");
int _ylx_optmode = OPTMODE_POSIX;

namespace {

struct Collected {
    char **papsz = nullptr;
    int c = 0;
    int cMax = 0;

    void add(char *psz)
    {
        if (c < cMax)
            papsz[c++] = psz;
    }
};

bool g_fInit;
bool g_fDone;
int g_iMode;
char g_chSwitch;
// Rest of the current option cluster; empty means the next call takes a new element from argv.
const char *g_pszNextOpt = "";
Collected g_Options, g_NonOptions;

void freeArrays()
{
    free(g_Options.papsz);
    free(g_NonOptions.papsz);
    g_Options = Collected();
    g_NonOptions = Collected();
}

[[noreturn]] void outOfMemory()
{
    fputs("out of memory in getopt()\n", stderr);
    exit(255);
}

void start(int argc)
{
    if (_ylx_optind == 0)
        _ylx_optind = 1;
    g_fDone = false;
    g_pszNextOpt = "";
    // Arrays can be left over when a scan is restarted before it reached its end.
    freeArrays();
    g_iMode = _ylx_optmode;
    if (g_iMode == OPTMODE_PERMUTE) {
        size_t cb = size_t(argc > 0 ? argc : 1) * sizeof(char *);
        g_Options.papsz = static_cast<char **>(_hmalloc(cb));
        g_NonOptions.papsz = static_cast<char **>(_hmalloc(cb));
        if (!g_Options.papsz || !g_NonOptions.papsz)
            outOfMemory();
        g_Options.cMax = g_NonOptions.cMax = argc;
    }
    g_fInit = true;
}

// Writes the collected options and then the non-options back from
// argv[1]; the index of the first non-option.
int rearrange(char **argv, char *pszDashDash)
{
    // For p x -a -- y the arrays hold -a and x, so argv becomes p -a -- x y and 3 is returned;
    // elements behind -- were not read and stay in place.
    int i = 1;
    for (int j = 0; j < g_Options.c; ++j)
        argv[i++] = g_Options.papsz[j];
    int iFirst = i;
    if (pszDashDash) {
        argv[i++] = pszDashDash;
        iFirst = i;
    }
    for (int j = 0; j < g_NonOptions.c; ++j)
        argv[i++] = g_NonOptions.papsz[j];
    freeArrays();
    return iFirst;
}

void message(const char *pszProgram, const char *pszBefore, char ch, const char *pszAfter)
{
    const char achOption[3] = {g_chSwitch, ch, '\0'};
    fputs(pszProgram, stderr);
    fputs(pszBefore, stderr);
    fputs(achOption, stderr);
    fputs(pszAfter, stderr);
}

void invalidCharacter(const char *pszProgram, unsigned char uch)
{
    static const char s_achHex[] = "0123456789abcdef";
    const char achCode[3] = {s_achHex[uch >> 4], s_achHex[uch & 15], '\0'};
    fputs(pszProgram, stderr);
    fputs(": invalid option; character code=0x", stderr);
    fputs(achCode, stderr);
    fputs("\n", stderr);
}

bool isOptionArgument(const char *pszArg)
{
    // The first test keeps strchr from matching its own terminator for an empty string; the second
    // makes a lone - a non-option.
    return pszArg[0] && pszArg[1] && strchr(_ylx_optswchar, pszArg[0]);
}

}  // namespace

// Returns the option character, 0 for a non-option in the in-order mode, '?' or ':' for an error,
// and -1 at the end, which repeats until a restart.
int _ylx_getopt(int argc, char **argv, const char *pszOptions)
{
    if (!g_fInit || _ylx_optind == 0)
        start(argc);
    if (g_fDone)
        return -1;
    _ylx_optarg = nullptr;
    const bool fQuiet = pszOptions[0] == ':';

    if (!*g_pszNextOpt) {
        for (;;) {
            if (_ylx_optind >= argc) {
                if (g_iMode == OPTMODE_PERMUTE)
                    _ylx_optind = rearrange(argv, nullptr);
                g_fDone = true;
                return -1;
            }
            char *pszArg = argv[_ylx_optind];
            if (isOptionArgument(pszArg)) {
                if (pszArg[1] == pszArg[0] && !pszArg[2]) {        // "--"
                    if (g_iMode == OPTMODE_PERMUTE)
                        _ylx_optind = rearrange(argv, pszArg);
                    else
                        ++_ylx_optind;
                    g_fDone = true;
                    return -1;
                }
                if (g_iMode == OPTMODE_PERMUTE)
                    g_Options.add(pszArg);
                g_chSwitch = pszArg[0];
                g_pszNextOpt = pszArg + 1;
                break;
            }
            if (g_iMode == OPTMODE_POSIX) {
                g_fDone = true;
                return -1;
            }
            ++_ylx_optind;
            if (g_iMode == OPTMODE_INORDER) {
                _ylx_optarg = pszArg;
                return 0;
            }
            g_NonOptions.add(pszArg);
        }
    }

    // Unsigned, so a character such as 0xFF comes back as 255 and not as the end mark -1.
    const unsigned char uch = static_cast<unsigned char>(*g_pszNextOpt++);
    // The element is used up with its last letter: for -ab the index moves on at b, not at a.
    if (!*g_pszNextOpt)
        ++_ylx_optind;
    const char *pchSpec = uch != ':' ? strchr(pszOptions, uch) : nullptr;
    if (!pchSpec) {
        if (_ylx_opterr && !fQuiet) {
            if (uch >= 0x20 && uch <= 0x7E)
                message(argv[0], ": invalid option `", char(uch), "'\n");
            else
                invalidCharacter(argv[0], uch);
        }
        _ylx_optopt = uch;
        return '?';
    }
    if (pchSpec[1] != ':')
        return uch;
    // The rest of the element is the argument: -ofile with o: in pszOptions gives file. The index
    // has not moved yet, since text was left, so it moves here.
    if (*g_pszNextOpt) {
        _ylx_optarg = const_cast<char *>(g_pszNextOpt);
        ++_ylx_optind;
        g_pszNextOpt = "";
        return uch;
    }
    // Two colons make the argument optional: it is taken only from the same element, and
    // _ylx_optarg stays null here.
    if (pchSpec[2] == ':')
        return uch;
    if (_ylx_optind < argc) {
        _ylx_optarg = argv[_ylx_optind++];
        // The argument goes in right behind its option so that the pair stays together when argv
        // is rewritten.
        if (g_iMode == OPTMODE_PERMUTE)
            g_Options.add(_ylx_optarg);
        return uch;
    }
    if (_ylx_opterr && !fQuiet)
        message(argv[0], ": no argument for `", char(uch), "' option\n");
    _ylx_optopt = uch;
    // A leading colon in pszOptions silences the messages and lets the caller tell a missing
    // argument (':') from an unknown option ('?').
    return fQuiet ? ':' : '?';
}
