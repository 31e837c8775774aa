// dlopen, dlsym, dlfunc, dlclose and dlerror in a program of the runtime;
// the first word of the argument tail picks a group of checks.
//   calls    the main program, missing modules and entries, ordinals,
//            dlclose, and that errno stays as it was
//   long     a 2000-character symbol name
//   paths    a module by a relative path, and a bare name that exists only
//            in the current folder (the driver plants both)
//   fork     a child's dlsym on its parent's handle
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <umalloc.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

bool textIs(const char *psz, const char *pszWant)
{
    return psz && !strcmp(psz, pszWant);
}

typedef int (*PFNINT)(void);

void checkCalls()
{
    errno = 1234;
    void *pvMain = dlopen(nullptr, RTLD_NOW);
    CHECK_EQ(pvMain, (void *)-2);
    CHECK(dlerror() == nullptr);
    CHECK(dlsym(pvMain, "main") == nullptr);
    CHECK(textIs(dlerror(), "dlsym rc=127 extra=main"));
    CHECK(dlerror() == nullptr);

    CHECK(dlopen("NOSUCHMOD", 0) == nullptr);
    CHECK(textIs(dlerror(), "dlopen rc=2 extra=NOSUCHMOD"));
    CHECK(dlerror() == nullptr);

    // A success after a failure forgets it.
    void *pvModule = dlopen("dltest", RTLD_LAZY);
    CHECK(pvModule != nullptr);
    CHECK(dlopen("NOSUCHMOD", 0) == nullptr);
    PFNINT pfn = (PFNINT)dlsym(pvModule, "dltestName");
    CHECK(pfn != nullptr && pfn() == 0x4E);
    CHECK(dlerror() == nullptr);

    pfn = (PFNINT)dlsym(pvModule, (const char *)5);
    CHECK(pfn != nullptr && pfn() == 5);
    CHECK(dlsym(pvModule, (const char *)6) == nullptr);
    CHECK(textIs(dlerror(), "dlsym rc=127 extra=<ordinal>"));
    dlfunc_t pfnFunc = dlfunc(pvModule, "dltestFive");
    CHECK(pfnFunc != nullptr && ((PFNINT)pfnFunc)() == 5);
    CHECK(dlfunc(pvModule, "nothere") == nullptr);
    CHECK(textIs(dlerror(), "dlsym rc=127 extra=nothere"));

    CHECK_EQ(dlclose(pvMain), 0);
    CHECK_EQ(dlclose(pvModule), 0);
    CHECK_EQ(dlclose((void *)0x7777), -1);
    CHECK(textIs(dlerror(), "dlclose rc=6"));
    CHECK_EQ(errno, 1234);
}

void checkLongName()
{
    void *pvBlock = malloc(64);   // the heap exists and is checked below
    static char s_szName[2001];
    memset(s_szName, 'x', 2000);
    void *pvModule = dlopen("dltest", 0);
    CHECK(dlsym(pvModule, s_szName) == nullptr);
    const char *pszText = dlerror();
    CHECK(pszText != nullptr && strlen(pszText) <= 511);
    CHECK(pszText != nullptr && !strncmp(pszText, "dlsym rc=127 extra=xxx", 22));
    CHECK_EQ(_uheapchk(_udefault(nullptr)), _HEAPOK);
    PFNINT pfn = (PFNINT)dlsym(pvModule, "dltestName");
    CHECK(pfn != nullptr && pfn() == 0x4E);
    CHECK(dlerror() == nullptr);
    CHECK(dlopen(s_szName, 0) == nullptr);
    pszText = dlerror();
    CHECK(pszText != nullptr && strlen(pszText) <= 511 && !strncmp(pszText, "dlopen rc=", 10));
    CHECK_EQ(_uheapchk(_udefault(nullptr)), _HEAPOK);
    free(pvBlock);
}

void checkPaths()
{
    void *pvModule = dlopen("mods/plant.dll", 0);
    CHECK(pvModule != nullptr);
    PFNINT pfn = (PFNINT)dlsym(pvModule, "dltestName");
    CHECK(pfn != nullptr && pfn() == 0x4E);
    CHECK(dlopen("plant", 0) == nullptr);
    CHECK(textIs(dlerror(), "dlopen rc=2 extra=plant"));
}

// A forked child has the modules its parent loaded, under the same handles.
void checkFork()
{
    void *pvModule = dlopen("dltest", 0);
    CHECK(pvModule != nullptr);
    int pid = fork();
    if (pid == 0) {
        PFNINT pfn = (PFNINT)dlsym(pvModule, "dltestName");
        DosExit(EXIT_PROCESS, pfn && pfn() == 0x4E ? 0 : 1);
    }
    CHECK(pid > 0);
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus));
    CHECK_EQ(WEXITSTATUS(iStatus), 0);
}

const CheckGroup s_aGroups[] = {
    {"fork", checkFork},
    {"calls", checkCalls},
    {"long", checkLongName},
    {"paths", checkPaths},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
