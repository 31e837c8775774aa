// The instance's numbering of modules by their full host path.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hostutil.h"
#include "instance.h"
#include "modules.h"

namespace os2 {

namespace {

constexpr uint32_t kMaxLibraries = 1024;
constexpr size_t kPathRoom = 512;

// Lives in memory shared by the instance's processes, so it holds fixed arrays and no pointers.
// Nothing here sets count to 0: a new section has to start zero-filled.
struct ModuleRegistry {
    uint32_t ready;
    uint32_t hideLargeFileCalls;    // OS2_NO_LFS of the process that set the table up
    uint32_t count;
    char     paths[kMaxLibraries][kPathRoom];
};

ModuleRegistry *registry()
{
    static ModuleRegistry *r;
    if (!r) {
        auto *section = static_cast<ModuleRegistry *>(instanceSection("modules", sizeof(ModuleRegistry)));
        if (!section)
            return nullptr;
        InstanceLock lock;
        if (!section->ready) {
            const char *v = getenv("OS2_NO_LFS");
            // An empty value or "0" counts as not set.
            section->hideLargeFileCalls = v && *v && strcmp(v, "0") != 0;
            section->ready = 1;
        }
        // Cached after the set-up is done, so later calls skip the lock.
        r = section;
    }
    return r;
}

}  // namespace

HMODULE libraryHandleForPath(const char *hostPath)
{
    ModuleRegistry *r = registry();
    // A path cut short would not match its full form later, so one of 512 characters or more gets
    // no handle.
    if (!r || strlen(hostPath) >= kPathRoom)
        return 0;
    // Held over both search and append; otherwise two processes could give one path two numbers.
    InstanceLock lock;
    for (uint32_t i = 0; i < r->count; ++i)
        if (strcmp(r->paths[i], hostPath) == 0)
            return kFirstLibraryHandle + i;
    if (r->count == kMaxLibraries)
        return 0;
    snprintf(r->paths[r->count], kPathRoom, "%s", hostPath);
    // Entries are not removed, so a handle keeps its meaning. The first path gets 0x100, the
    // second 0x101.
    return kFirstLibraryHandle + r->count++;
}

bool libraryPathForHandle(HMODULE hmod, char *out, size_t cbOut)
{
    ModuleRegistry *r = registry();
    if (!r || hmod < kFirstLibraryHandle)
        return false;
    InstanceLock lock;
    uint32_t i = hmod - kFirstLibraryHandle;
    if (i >= r->count || strlen(r->paths[i]) >= cbOut)
        return false;
    memcpy(out, r->paths[i], strlen(r->paths[i]) + 1);
    return true;
}

bool largeFileCallsHidden()
{
    ModuleRegistry *r = registry();
    return r && r->hideLargeFileCalls;
}

// The name ends at the first dot after the last separator: "C:\APPS\foo.bar.dll" gives "FOO".
bool moduleShortName(const char *path, char *out, size_t cbOut)
{
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    const char *dot = strchr(base, '.');
    size_t n = dot ? size_t(dot - base) : strlen(base);
    if (n + 1 > cbOut)
        return false;
    for (size_t i = 0; i < n; ++i)
        out[i] = upperAscii(base[i]);
    out[n] = 0;
    return true;
}

}  // namespace os2
