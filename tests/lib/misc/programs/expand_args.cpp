// The argument expansion calls in a program given real arguments. The
// first argument picks the call:
//   response   _response, then the vector
//   envargs    _envargs with the variable EXPARGS, then the vector
//   split      the _splitargs table; the exit status counts its failures
//   wildcard   _wildcard, then the vector
//   explode P  the names of _fnexplode(P) one a line, or "null"
// The vector is printed one argument a line: its flag byte in hex, a
// blank and its text.
#include <stdlib.h>
#include <string.h>

#include "../../str/programs/checks.h"

namespace {

void printVector(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i) {
        unsigned char b = (unsigned char)argv[i][-1];
        char achFlag[3] = {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15], ' '};
        out(achFlag, 3);
        out(argv[i]);
        out("\n");
    }
    if (argv[argc])
        out("vector not terminated\n");
}

void checkSplit()
{
    struct Case {
        const char *pszIn;
        int cArgs;
        const char *apszWant[3];
    };
    static const Case s_aCases[] = {
        {"a\\\\\"b c\" d", 2, {"a\\b c", "d"}},
        {"a\\\"b", 1, {"a\"b"}},
        {"\"\"", 1, {""}},
        {"", 0, {}},
        {" \t\n ", 0, {}},
        {"  one\ttwo\nthree  ", 3, {"one", "two", "three"}},
        {"a\\\\b \\\\\\\\\"x y\"", 2, {"a\\\\b", "\\\\x y"}},
        {"\"a b\"c\" d\"", 1, {"a bc d"}},
        {"x\\", 1, {"x\\"}},
        {"\"open quote", 1, {"open quote"}},
    };
    for (const Case &c : s_aCases) {
        char szBuf[64];
        strcpy(szBuf, c.pszIn);
        int cArgs = -1;
        char **papsz = _splitargs(szBuf, &cArgs);
        CHECK_IN(papsz != nullptr, c.pszIn);
        if (!papsz)
            continue;
        CHECK_EQ_IN(cArgs, c.cArgs, c.pszIn);
        for (int i = 0; i < c.cArgs && i < cArgs; ++i)
            CHECK_IN(!strcmp(papsz[i], c.apszWant[i]), c.pszIn);
        CHECK_IN(papsz[cArgs] == nullptr, c.pszIn);
        CHECK_IN(papsz[0] == nullptr || (papsz[0] >= szBuf && papsz[0] < szBuf + sizeof(szBuf)), c.pszIn);
        free(papsz);
    }
    char szNull[] = "a b";
    char **papsz = _splitargs(szNull, nullptr);
    CHECK(papsz && !strcmp(papsz[1], "b") && !papsz[2]);
    free(papsz);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "split")) {
        checkSplit();
        return gcFailed;
    }
    if (argc > 2 && !strcmp(argv[1], "explode")) {
        char **papsz = _fnexplode(argv[2]);
        if (!papsz)
            out("null\n");
        for (char **ppsz = papsz; ppsz && *ppsz; ++ppsz) {
            out(*ppsz);
            out("\n");
        }
        _fnexplodefree(papsz);
        return 0;
    }
    if (argc > 1 && !strcmp(argv[1], "wildcard"))
        _wildcard(&argc, &argv);
    else if (argc > 1 && !strcmp(argv[1], "response"))
        _response(&argc, &argv);
    else if (argc > 1 && !strcmp(argv[1], "envargs"))
        _envargs(&argc, &argv, "EXPARGS");
    printVector(argc, argv);
    return 0;
}
