// Modules: DosLoadModule, DosFreeModule, DosQueryModuleHandle,
// DosQueryModuleName, DosQueryProcAddr, DosQueryProcType and
// DosQueryModFromEIP over the host's dynamic loader.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <os2/errors.h>
#include <os2/module.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "async_events.h"
#include "layout.h"
#include "module_search.h"
#include "modules.h"
#include "paths.h"
#include "processstate.h"

namespace os2 {

namespace {

// What this process loaded with DosLoadModule, reference counted.
struct Loaded {
    HMODULE hmod;
    void   *dl;
    ULONG   loads;
};
constexpr size_t kMaxLoaded = 256;
Loaded gLoaded[kMaxLoaded];
pthread_mutex_t gLoadedLock = PTHREAD_MUTEX_INITIALIZER;

// The library handles this process freed to their last load, under
// gLoadedLock: they are no longer valid here, though the instance still
// knows them, until the process loads them again.
constexpr HMODULE kReleasedRange = 1024;
uint32_t gReleased[kReleasedRange / 32];

void markReleased(HMODULE hmod, bool released)
{
    HMODULE i = hmod - kFirstLibraryHandle;
    if (hmod < kFirstLibraryHandle || i >= kReleasedRange)
        return;
    if (released)
        gReleased[i / 32] |= 1u << (i % 32);
    else
        gReleased[i / 32] &= ~(1u << (i % 32));
}

bool releasedHere(HMODULE hmod)
{
    HMODULE i = hmod - kFirstLibraryHandle;
    return hmod >= kFirstLibraryHandle && i < kReleasedRange && (gReleased[i / 32] >> (i % 32)) & 1;
}

class LoadedLock {
public:
    LoadedLock() { pthread_mutex_lock(&gLoadedLock); }
    ~LoadedLock() { pthread_mutex_unlock(&gLoadedLock); }
};

Loaded *loadedByHandle(HMODULE hmod)
{
    for (Loaded &l : gLoaded)
        if (l.loads && l.hmod == hmod)
            return &l;
    return nullptr;
}

void storeName(PSZ buf, ULONG cb, const char *name)
{
    if (!buf || cb == 0)
        return;
    size_t n = strlen(name);
    if (n >= cb)
        n = cb - 1;
    memcpy(buf, name, n);
    buf[n] = 0;
}

bool hasPath(const char *name) { return strpbrk(name, ":/\\") != nullptr; }

// Finds a module file: a path through the drive table, a plain name in the
// folders of the module search path.
APIRET findModuleFile(const char *name, char *out, size_t cbOut)
{
    if (hasPath(name))
        return resolveHostPath(name, out, cbOut);
    char file[CCHMAXPATH];
    if (snprintf(file, sizeof(file), strchr(name, '.') ? "%s" : "%s.DLL", name) >= int(sizeof(file)))
        return ERROR_FILENAME_EXCED_RANGE;
    static char searchPath[16384];
    static pthread_mutex_t searchLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&searchLock);
    buildModuleSearchPath(gProcess.pib ? gProcess.pib->pib_pchenv : nullptr, gProcess.exeHostPath, searchPath,
                          sizeof(searchPath));
    APIRET rc = ERROR_FILE_NOT_FOUND;
    for (char *dir = searchPath; *dir && rc != NO_ERROR;) {
        char *end = strchr(dir, ':');
        if (end)
            *end = 0;
        char entry[NAME_MAX + 1];
        if (findHostEntry(dir, file, entry, sizeof(entry)) &&
            snprintf(out, cbOut, "%s/%s", dir, entry) < int(cbOut))
            rc = NO_ERROR;
        dir = end ? end + 1 : dir + strlen(dir);
    }
    pthread_mutex_unlock(&searchLock);
    return rc;
}

// The OS/2 error and failing object of a host loader failure.
APIRET loadFailure(const char *moduleName, PSZ objBuf, ULONG cbObj)
{
    const char *err = dlerror();
    if (!err)
        err = "";
    if (const char *at = strstr(err, ": cannot open shared object file")) {
        // A module it needs is missing: that one is the failing object.
        char missing[CCHMAXPATH];
        size_t n = size_t(at - err);
        if (n >= sizeof(missing))
            n = sizeof(missing) - 1;
        memcpy(missing, err, n);
        missing[n] = 0;
        char shortName[CCHMAXPATH];
        storeName(objBuf, cbObj, moduleShortName(missing, shortName, sizeof(shortName)) ? shortName : missing);
        return ERROR_FILE_NOT_FOUND;
    }
    storeName(objBuf, cbObj, moduleName);
    if (strstr(err, "undefined symbol"))
        return ERROR_PROC_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

// Finds the loaded object that holds an address or has a host path.
struct ObjectQuery {
    uintptr_t   address;        // by address when not 0
    const char *path;           // else by realpath
    bool        found;
    bool        main;           // the executable
    char        name[PATH_MAX]; // its host path
    ULONG       object;
    ULONG       offset;
};

// The index of the loadable segment of an object that holds an address.
bool segmentHolding(const struct dl_phdr_info *info, uintptr_t address, ULONG *object, ULONG *offset)
{
    ULONG index = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (address >= start && address - start < ph.p_memsz) {
            *object = index;
            *offset = ULONG(address - start);
            return true;
        }
        ++index;
    }
    return false;
}

// The host paths of loaded objects resolved lately. An object's name and
// load address stand for its file as long as the loader removed nothing
// since (its count of removals), so a start's module queries resolve each
// object once.
struct ResolvedObject {
    uintptr_t          addr;
    unsigned long long subs;
    char               name[240];  // as the loader has it; longer paths are resolved each time
    char               real[240];
};
constexpr int kResolvedObjects = 4;
ResolvedObject gResolved[kResolvedObjects];
int gResolvedCount, gResolvedNext;
pthread_mutex_t gResolvedLock = PTHREAD_MUTEX_INITIALIZER;

// realpath of a loaded object's name, into real (PATH_MAX bytes).
bool objectRealPath(const struct dl_phdr_info *info, size_t cbInfo, char *real)
{
    bool counted = cbInfo >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs);
    if (!counted || strlen(info->dlpi_name) >= sizeof(ResolvedObject::name))
        return realpath(info->dlpi_name, real) != nullptr;
    uintptr_t addr = info->dlpi_addr;
    unsigned long long subs = info->dlpi_subs;
    pthread_mutex_lock(&gResolvedLock);
    for (int i = 0; i < gResolvedCount; ++i) {
        const ResolvedObject &r = gResolved[i];
        if (r.addr == addr && r.subs == subs && strcmp(r.name, info->dlpi_name) == 0) {
            strcpy(real, r.real);
            pthread_mutex_unlock(&gResolvedLock);
            return true;
        }
    }
    pthread_mutex_unlock(&gResolvedLock);
    if (!realpath(info->dlpi_name, real))
        return false;
    if (strlen(real) >= sizeof(ResolvedObject::real))
        return true;
    pthread_mutex_lock(&gResolvedLock);
    ResolvedObject &r = gResolved[gResolvedNext];
    gResolvedNext = (gResolvedNext + 1) % kResolvedObjects;
    if (gResolvedCount < kResolvedObjects)
        ++gResolvedCount;
    r.addr = addr;
    r.subs = subs;
    strcpy(r.name, info->dlpi_name);
    strcpy(r.real, real);
    pthread_mutex_unlock(&gResolvedLock);
    return true;
}

int visitObject(struct dl_phdr_info *info, size_t cbInfo, void *data)
{
    auto *q = static_cast<ObjectQuery *>(data);
    // By address, only the object holding it needs its path resolved.
    ULONG object = 0, offset = 0;
    if (q->address && !segmentHolding(info, q->address, &object, &offset))
        return 0;
    bool main = !info->dlpi_name || !*info->dlpi_name;
    char real[PATH_MAX];
    const char *name = main ? gProcess.exeHostPath : info->dlpi_name;
    if (!main && !objectRealPath(info, cbInfo, real))
        return 0;  // the kernel's own page, or a file gone since
    if (!main)
        name = real;
    if (q->address ? false : strcmp(name, q->path) != 0)
        return 0;
    q->found = true;
    q->object = object;
    q->offset = offset;
    q->main = main;
    snprintf(q->name, sizeof(q->name), "%s", name);
    return 1;
}

// The platform module's own host path, resolved once.
const char *platformObjectPath()
{
    static char path[PATH_MAX];
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        Dl_info info;
        if (!dladdr(reinterpret_cast<void *>(&DosQueryModFromEIP), &info) || !info.dli_fname ||
            !realpath(info.dli_fname, path))
            path[0] = 0;
    });
    return path;
}

bool isPlatformObject(const char *hostPath)
{
    const char *own = platformObjectPath();
    return *own && strcmp(own, hostPath) == 0;
}

// The handle of a mapped object.
HMODULE handleOfObject(const ObjectQuery &q)
{
    if (q.main)
        return kExecutableModuleHandle;
    if (isPlatformObject(q.name))
        return kFirstPseudoModuleHandle;  // the platform is DOSCALLS
    return libraryHandleForPath(q.name);
}

// Whether this process has the library of a handle mapped; its host path.
bool libraryMapped(HMODULE hmod, char *path, size_t cbPath)
{
    if (!libraryPathForHandle(hmod, path, cbPath))
        return false;
    ObjectQuery q{};
    q.path = path;
    dl_iterate_phdr(visitObject, &q);
    return q.found;
}

// A host handle for a module's own symbols, and its object.
void *hostHandle(HMODULE hmod, bool *temporary)
{
    *temporary = false;
    if (hmod == kExecutableModuleHandle) {
        *temporary = true;
        return dlopen(nullptr, RTLD_LAZY);
    }
    {
        LoadedLock lock;
        if (Loaded *l = loadedByHandle(hmod))
            return l->dl;
    }
    char path[PATH_MAX];
    if (!libraryMapped(hmod, path, sizeof(path)))
        return nullptr;
    *temporary = true;
    return dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
}

// A symbol of exactly that module, not of one it depends on.
void *ownSymbol(void *dl, const char *name)
{
    void *sym = dlsym(dl, name);
    struct link_map *self = nullptr;
    Dl_info info;
    void *owner = nullptr;
    if (!sym || dlinfo(dl, RTLD_DI_LINKMAP, &self) != 0 || !dladdr1(sym, &info, &owner, RTLD_DL_LINKMAP))
        return nullptr;
    return owner == self ? sym : nullptr;
}

// The name DosQueryModuleName gives a pseudo-module: a file of its name in
// the system's library folder, where the platform lives.
bool pseudoModuleFileName(const PseudoModule &m, char *os2Name, size_t cbName)
{
    char folder[PATH_MAX];
    snprintf(folder, sizeof(folder), "%s", platformObjectPath());
    if (!strrchr(folder, '/'))
        return false;
    *strrchr(folder, '/') = 0;
    if (!hostToOs2Path(folder, os2Name, cbName))
        return false;
    size_t n = strlen(os2Name);
    return size_t(snprintf(os2Name + n, cbName - n, "%s%s.DLL", n && os2Name[n - 1] == '\\' ? "" : "\\", m.name)) <
           cbName - n;
}

// A pseudo-module named by that file name (as a forked child names the
// modules its parent loaded), or by its plain name.
const PseudoModule *pseudoModuleByNameOrFile(const char *name)
{
    if (const PseudoModule *m = pseudoModuleByName(name))
        return m;
    const char *base = name;
    for (const char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    const PseudoModule *m = base != name ? pseudoModuleByName(base) : nullptr;
    char os2Name[PATH_MAX];
    if (!m || !pseudoModuleFileName(*m, os2Name, sizeof(os2Name)) || strcasecmp(os2Name, name) != 0)
        return nullptr;
    return m;
}

APIRET procAddress(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN *ppfn, ULONG *procType)
{
    if (pszName && pszName[0] == '#') {
        char *end;
        ordinal = strtoul(pszName + 1, &end, 10);
        if (*end || end == pszName + 1)
            return ERROR_INVALID_PARAMETER;
        pszName = nullptr;
    }
    if (!pszName && ordinal == 0)
        return ERROR_INVALID_PARAMETER;
    if (const PseudoModule *m = pseudoModuleByHandle(hmod))
        return pseudoProcAddr(*m, ordinal, pszName, ppfn, procType);
    bool temporary;
    void *dl = hostHandle(hmod, &temporary);
    if (!dl)
        return ERROR_INVALID_HANDLE;
    const char *name = pszName;
    if (!name) {
        auto *table = static_cast<const OS2ORDINALENTRY *>(ownSymbol(dl, OS2_ORDINAL_TABLE_SYMBOL));
        for (; table && table->ordinal && !name; ++table)
            if (table->ordinal == ordinal)
                name = table->name;
    }
    void *sym = name ? ownSymbol(dl, name) : nullptr;
    if (temporary)
        dlclose(dl);
    if (!sym)
        return ERROR_PROC_NOT_FOUND;
    if (ppfn)
        *ppfn = reinterpret_cast<PFN>(sym);
    if (procType)
        *procType = PT_32BIT;
    return NO_ERROR;
}

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosLoadModule(PSZ pszObject, ULONG cbObject, PCSZ pszName, PHMODULE phmod)
{
    if (!pszName || !*pszName || !phmod)
        return ERROR_INVALID_PARAMETER;
    if (const PseudoModule *m = pseudoModuleByNameOrFile(pszName)) {
        *phmod = m->handle;
        return NO_ERROR;
    }
    char found[PATH_MAX], real[PATH_MAX];
    HMODULE hmod;
    {
        os2::PlatformCall call;
        APIRET rc = findModuleFile(pszName, found, sizeof(found));
        if (rc != NO_ERROR) {
            storeName(pszObject, cbObject, pszName);
            return rc;
        }
        if (!realpath(found, real)) {
            storeName(pszObject, cbObject, pszName);
            return ERROR_FILE_NOT_FOUND;
        }
        hmod = libraryHandleForPath(real);
        if (!hmod) {
            storeName(pszObject, cbObject, pszName);
            return ERROR_TOO_MANY_MODULES;
        }
        LoadedLock lock;
        if (Loaded *l = loadedByHandle(hmod)) {
            ++l->loads;
            *phmod = hmod;
            return NO_ERROR;
        }
    }
    // The loader runs the module's initialisers, which may load modules
    // themselves: no lock is held meanwhile, and events are not held
    // either, as in any code of the program.
    dlerror();
    void *dl = dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        os2::PlatformCall call;
        return loadFailure(pszName, pszObject, cbObject);
    }
    bool stored = false, full = false;
    {
        os2::PlatformCall call;
        LoadedLock lock;
        Loaded *slot = loadedByHandle(hmod);
        if (!slot) {
            for (Loaded &l : gLoaded)
                if (!l.loads && !slot)
                    slot = &l;
            if (slot) {
                *slot = Loaded{hmod, dl, 0};
                stored = true;
                markReleased(hmod, false);
            }
        }
        if (slot)
            ++slot->loads;
        full = !slot;
    }
    if (!stored)
        dlclose(dl);  // the table is full, or another thread loaded it meanwhile and holds it
    if (full) {
        storeName(pszObject, cbObject, pszName);
        return ERROR_TOO_MANY_MODULES;
    }
    *phmod = hmod;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosFreeModule(HMODULE hmod)
{
    if (pseudoModuleByHandle(hmod))
        return NO_ERROR;  // part of the system, never unloaded
    void *dl = nullptr;
    {
        os2::PlatformCall call;
        LoadedLock lock;
        Loaded *l = loadedByHandle(hmod);
        if (!l)
            return ERROR_INVALID_HANDLE;
        if (--l->loads == 0) {
            dl = l->dl;
            *l = Loaded{};
            markReleased(hmod, true);
        }
    }
    if (dl)
        dlclose(dl);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryModuleHandle(PCSZ pszName, PHMODULE phmod)
{
    os2::PlatformCall call;
    if (!pszName || !*pszName || !phmod)
        return ERROR_INVALID_PARAMETER;
    if (const PseudoModule *m = pseudoModuleByName(pszName)) {
        *phmod = m->handle;
        return NO_ERROR;
    }
    char want[CCHMAXPATH];
    if (hasPath(pszName)) {
        char host[PATH_MAX], real[PATH_MAX];
        if (resolveHostPath(pszName, host, sizeof(host)) != NO_ERROR || !realpath(host, real))
            return ERROR_MOD_NOT_FOUND;
        ObjectQuery q{};
        q.path = real;
        dl_iterate_phdr(visitObject, &q);
        if (!q.found && strcmp(real, gProcess.exeHostPath) == 0) {
            *phmod = kExecutableModuleHandle;
            return NO_ERROR;
        }
        if (!q.found)
            return ERROR_MOD_NOT_FOUND;
        *phmod = handleOfObject(q);
        return NO_ERROR;
    }
    // A plain name matches a loaded module's short name.
    if (!moduleShortName(pszName, want, sizeof(want)))
        return ERROR_MOD_NOT_FOUND;
    struct Match {
        const char *want;
        ObjectQuery q;
    } match{want, {}};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t cbInfo, void *data) {
            auto *m = static_cast<Match *>(data);
            bool main = !info->dlpi_name || !*info->dlpi_name;
            const char *path = main ? gProcess.exeHostPath : info->dlpi_name;
            char shortName[CCHMAXPATH];
            if (!moduleShortName(path, shortName, sizeof(shortName)) || strcmp(shortName, m->want) != 0)
                return 0;
            if (!main && !objectRealPath(info, cbInfo, m->q.name))
                return 0;
            if (main)
                snprintf(m->q.name, sizeof(m->q.name), "%s", path);
            m->q.main = main;
            m->q.found = true;
            return 1;
        },
        &match);
    if (!match.q.found)
        return ERROR_MOD_NOT_FOUND;
    *phmod = handleOfObject(match.q);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch)
{
    os2::PlatformCall call;
    if (!pch && cbName)
        return ERROR_INVALID_PARAMETER;
    char os2Name[PATH_MAX];
    if (hmod == kExecutableModuleHandle) {
        snprintf(os2Name, sizeof(os2Name), "%s", gProcess.exeOs2Path);
    } else if (const PseudoModule *m = pseudoModuleByHandle(hmod)) {
        if (!pseudoModuleFileName(*m, os2Name, sizeof(os2Name)))
            return ERROR_INVALID_HANDLE;
    } else {
        // A module mapped here, or any module of the instance that this
        // process has not let go of: a forked child names the modules its
        // parent loaded to load them again.
        char path[PATH_MAX];
        bool known;
        {
            LoadedLock lock;
            known = !releasedHere(hmod);
        }
        known = libraryMapped(hmod, path, sizeof(path)) || (known && libraryPathForHandle(hmod, path, sizeof(path)));
        if (!known || !hostToOs2Path(path, os2Name, sizeof(os2Name)))
            return ERROR_INVALID_HANDLE;
    }
    size_t n = strlen(os2Name);
    if (n + 1 > cbName)
        return ERROR_BAD_LENGTH;
    memcpy(pch, os2Name, n + 1);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN *ppfn)
{
    os2::PlatformCall call;
    if (!ppfn)
        return ERROR_INVALID_PARAMETER;
    return procAddress(hmod, ordinal, pszName, ppfn, nullptr);
}

OS2API APIRET APIENTRY DosQueryProcType(HMODULE hmod, ULONG ordinal, PCSZ pszName, PULONG pulProcType)
{
    os2::PlatformCall call;
    if (!pulProcType)
        return ERROR_INVALID_PARAMETER;
    return procAddress(hmod, ordinal, pszName, nullptr, pulProcType);
}

OS2API APIRET APIENTRY DosQueryModFromEIP(PHMODULE phmod, PULONG pulObjNum, ULONG cbName, PCHAR pchName,
                                          PULONG pulOffset, ULONG eip)
{
    os2::PlatformCall call;
    if (!phmod || !pulObjNum || !pulOffset || (!pchName && cbName))
        return ERROR_INVALID_PARAMETER;
    ObjectQuery q{};
    q.address = eip;
    if (eip == 0)
        return ERROR_INVALID_ADDRESS;
    dl_iterate_phdr(visitObject, &q);
    if (!q.found)
        return ERROR_INVALID_ADDRESS;
    HMODULE hmod = handleOfObject(q);
    char shortName[CCHMAXPATH];
    if (const PseudoModule *m = pseudoModuleByHandle(hmod))
        snprintf(shortName, sizeof(shortName), "%s", m->name);
    else if (!moduleShortName(q.name, shortName, sizeof(shortName)))
        return ERROR_BAD_LENGTH;
    if (strlen(shortName) + 1 > cbName)
        return ERROR_BAD_LENGTH;
    memcpy(pchName, shortName, strlen(shortName) + 1);
    *phmod = hmod;
    *pulObjNum = q.object;
    *pulOffset = q.offset;
    return NO_ERROR;
}

}  // extern "C"
