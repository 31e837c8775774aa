// dltest.dll: a module with an entry point by name and one by ordinal.
#include <os2/module.h>

extern "C" {

__attribute__((visibility("default"))) int dltestName() { return 0x4E; }
__attribute__((visibility("default"))) int dltestFive() { return 5; }

__attribute__((visibility("default"))) extern const OS2ORDINALENTRY __os2_ordinal_table[] = {
    {5, "dltestFive"},
    {0, nullptr},
};

}
