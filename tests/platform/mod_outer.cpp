// modouter.dll: its initialiser loads another module (named by the
// environment variable OS2_TEST_INNER_MODULE) while DosLoadModule is still
// loading this one.
#include <os2.h>

extern "C" {

__attribute__((visibility("default"))) HMODULE modouterInner;
__attribute__((visibility("default"))) APIRET modouterInnerRc = 0xFFFF;

}

__attribute__((constructor)) static void loadInner()
{
    PCSZ name = nullptr;
    if (DosScanEnv("OS2_TEST_INNER_MODULE", &name) != NO_ERROR)
        return;
    modouterInnerRc = DosLoadModule(nullptr, 0, name, &modouterInner);
}
