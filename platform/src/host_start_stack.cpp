// The host's initial stack of the process (argument count, vectors and the
// strings above them), noted before anything runs, for the tests that
// check a started program and its copy get the same one.
#include <elf.h>
#include <os2/errors.h>
#include <os2/hostbridge.h>
#include <stdint.h>
#include <string.h>
#include <sys/auxv.h>

namespace {

char **gArgv;
char **gEnvp;

// The host passes the start's vectors to the initialisers of every module.
__attribute__((constructor)) void noteStartStack(int, char **argv, char **envp)
{
    gArgv = argv;
    gEnvp = envp;
}

}  // namespace

extern "C" OS2API APIRET APIENTRY os2QueryHostStartStack(PHOSTSTARTSTACK pStack)
{
    if (!pStack || !gArgv || !gEnvp)
        return ERROR_INVALID_PARAMETER;
    char **pp = gEnvp;
    while (*pp)
        ++pp;
    auto *pAux = reinterpret_cast<Elf32_auxv_t *>(pp + 1);
    const char *pszExecFn = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    auto uRandom = uintptr_t(getauxval(AT_RANDOM));
    if (!pszExecFn)
        return ERROR_INVALID_PARAMETER;
    uintptr_t uStart = uintptr_t(gArgv) - sizeof(long);  // the argument count
    uintptr_t uTop = uintptr_t(pszExecFn) + strlen(pszExecFn) + 1;
    uint32_t uSum = 2166136261u;  // FNV-1a
    for (uintptr_t u = uStart; u < uTop; ++u) {
        if (uRandom && u >= uRandom && u < uRandom + 16)
            continue;
        uSum = (uSum ^ *reinterpret_cast<const unsigned char *>(u)) * 16777619u;
    }
    pStack->ulArgv = ULONG(uintptr_t(gArgv));
    pStack->ulEnvp = ULONG(uintptr_t(gEnvp));
    pStack->ulAuxv = ULONG(uintptr_t(pAux));
    pStack->ulTop = ULONG(uTop);
    pStack->ulSum = uSum;
    return NO_ERROR;
}
