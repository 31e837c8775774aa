// modtest.dll: a library module with entry points by name and by ordinal.
#include <os2/module.h>

extern "C" {

__attribute__((visibility("default"))) int modtestAnswer() { return 42; }
__attribute__((visibility("default"))) int modtestTwice(int v) { return 2 * v; }

__attribute__((visibility("default"))) extern const OS2ORDINALENTRY __os2_ordinal_table[] = {
    {1, "modtestAnswer"},
    {7, "modtestTwice"},
    {0, nullptr},
};

}
