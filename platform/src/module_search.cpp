/*
 * Builds the list of host folders in which a process's modules are looked for. Values from the
 * environment block, the program's folder and a process-wide system folder are appended in turn to
 * one buffer, which must start as an empty string. A part that does not fit makes the result
 * false, but the later parts are still tried.
 */
#include "module_search.h"

#include <string.h>

#include "paths.h"

#ifndef OS2_SYSTEM_LIBDIR
#define OS2_SYSTEM_LIBDIR ""
#endif

namespace os2 {

namespace {

char gSystemFolder[4096] = OS2_SYSTEM_LIBDIR;

bool appendFolder(char *out, size_t cbOut, const char *folder, size_t n)
{
    size_t len = strlen(out);
    if (n == 0)
        return true;
    // Counts the separator and the terminator: "/lib" after "/a" needs 2 + 1 + 4 + 1 = 8 bytes.
    if (len + (len != 0) + n + 1 > cbOut)
        return false;
    if (len)
        out[len++] = ':';
    memcpy(out + len, folder, n);
    out[len + n] = 0;
    return true;
}

}  // namespace

void setSystemLibraryFolder(const char *folder, size_t n)
{
    if (n < sizeof(gSystemFolder)) {
        memcpy(gSystemFolder, folder, n);
        gSystemFolder[n] = 0;
    }
}

const char *environmentValue(const char *envBlock, const char *name)
{
    if (!envBlock)
        return nullptr;
    size_t n = strlen(name);
    // The strings lie end to end and an empty one closes the block.
    for (const char *p = envBlock; *p; p += strlen(p) + 1)
        if (strncmp(p, name, n) == 0 && p[n] == '=')
            return p + n + 1;
    return nullptr;
}

bool buildModuleSearchPath(const char *envBlock, const char *exeHostPath, char *out, size_t cbOut)
{
    if (cbOut == 0)
        return false;
    out[0] = 0;
    bool ok = true;
    // The append stands left of && so that an earlier failure does not skip it.
    if (const char *v = environmentValue(envBlock, "BEGINLIBPATH"))
        ok = appendHostDirList(v, out, cbOut) && ok;
    if (const char *v = environmentValue(envBlock, "LIBPATH"))
        ok = appendHostDirList(v, out, cbOut) && ok;
    if (exeHostPath) {
        if (const char *slash = strrchr(exeHostPath, '/'))
            ok = appendFolder(out, cbOut, exeHostPath, size_t(slash - exeHostPath)) && ok;
    }
    if (const char *v = environmentValue(envBlock, "ENDLIBPATH"))
        ok = appendHostDirList(v, out, cbOut) && ok;
    ok = appendFolder(out, cbOut, gSystemFolder, strlen(gSystemFolder)) && ok;
    return ok;
}

}  // namespace os2
