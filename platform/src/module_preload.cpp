// Resolving the modules a program needs (see module_preload.h). The host
// loader searches each folder of its library path for every module it has
// not found yet, and looks into a handful of hardware-capability
// sub-folders of each folder first; a start that names the modules by path
// is spared all of that.
#include "module_preload.h"

#include <elf.h>
#include <link.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <fcntl.h>

namespace os2 {

namespace {

constexpr int kMaxModules = 32;
constexpr size_t kMaxName = 256;

struct NeededList {
    char names[kMaxModules][kMaxName];
    int  count = 0;
};

// The names of the DT_NEEDED entries of an i386 ELF file.
bool readNeeded(int fd, NeededList *list)
{
    Elf32_Ehdr eh;
    if (pread(fd, &eh, sizeof(eh), 0) != ssize_t(sizeof(eh)) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_phentsize != sizeof(Elf32_Phdr) || eh.e_phnum > 64)
        return false;
    Elf32_Phdr ph[64];
    size_t cbPh = size_t(eh.e_phnum) * sizeof(Elf32_Phdr);
    if (pread(fd, ph, cbPh, eh.e_phoff) != ssize_t(cbPh))
        return false;
    const Elf32_Phdr *dynamic = nullptr;
    for (int i = 0; i < eh.e_phnum; ++i)
        if (ph[i].p_type == PT_DYNAMIC)
            dynamic = &ph[i];
    if (!dynamic)
        return true;  // a static program needs nothing
    // The file offset of an address of a loaded segment.
    auto offsetOf = [&](Elf32_Addr a, off_t *off) {
        for (int i = 0; i < eh.e_phnum; ++i)
            if (ph[i].p_type == PT_LOAD && a >= ph[i].p_vaddr && a < ph[i].p_vaddr + ph[i].p_filesz) {
                *off = off_t(ph[i].p_offset + (a - ph[i].p_vaddr));
                return true;
            }
        return false;
    };
    Elf32_Dyn dyn[256];
    size_t cbDyn = dynamic->p_filesz < sizeof(dyn) ? dynamic->p_filesz : sizeof(dyn);
    ssize_t got = pread(fd, dyn, cbDyn, dynamic->p_offset);
    if (got <= 0)
        return false;
    size_t n = size_t(got) / sizeof(Elf32_Dyn);
    Elf32_Addr strtab = 0;
    for (size_t i = 0; i < n && dyn[i].d_tag != DT_NULL; ++i)
        if (dyn[i].d_tag == DT_STRTAB)
            strtab = dyn[i].d_un.d_ptr;
    off_t strings;
    if (!strtab || !offsetOf(strtab, &strings))
        return false;
    for (size_t i = 0; i < n && dyn[i].d_tag != DT_NULL; ++i) {
        if (dyn[i].d_tag != DT_NEEDED)
            continue;
        if (list->count == kMaxModules)
            return false;
        char *name = list->names[list->count++];
        ssize_t cb = pread(fd, name, kMaxName, strings + off_t(dyn[i].d_un.d_val));
        if (cb <= 0 || !memchr(name, 0, size_t(cb)))
            return false;
    }
    return true;
}

bool endsWith(const char *path, const char *name)
{
    size_t p = strlen(path), n = strlen(name);
    return p > n && path[p - n - 1] == '/' && strcmp(path + p - n, name) == 0;
}

struct LoadedLookup {
    const char *name;
    const char *path;
    uintptr_t   loader;
    bool        isLoader;
};

// A module of this process loaded from the host's own library folders, as
// the host loader finds them by its defaults; or the host loader itself.
const char *loadedHostModule(const char *name, bool *isLoader)
{
    LoadedLookup look{name, nullptr, uintptr_t(getauxval(AT_BASE)), false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *arg) {
            auto *l = static_cast<LoadedLookup *>(arg);
            if (!info->dlpi_name || !endsWith(info->dlpi_name, l->name))
                return 0;
            if (info->dlpi_addr == l->loader) {
                l->isLoader = true;
                return 1;
            }
            if (strncmp(info->dlpi_name, "/lib/", 5) == 0 || strncmp(info->dlpi_name, "/usr/lib/", 9) == 0) {
                l->path = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &look);
    *isLoader = look.isLoader;
    return look.path;
}

// A host library this process has not loaded, in the folder of the host's
// C library that it has (where the host keeps the libraries of this
// architecture, which its loader finds by its defaults).
bool findBesideHostLibrary(const char *name, char *out, size_t cbOut)
{
    bool isLoader = false;
    const char *libc = loadedHostModule("libc.so.6", &isLoader);
    const char *slash = libc ? strrchr(libc, '/') : nullptr;
    if (!slash || size_t(slash - libc) + 1 + strlen(name) >= cbOut)
        return false;
    size_t n = size_t(slash - libc) + 1;
    memcpy(out, libc, n);
    strcpy(out + n, name);
    return access(out, F_OK) == 0;
}

// The first folder of the library path that holds the name, as the host
// loader looks (the exact name).
bool findInLibraryPath(const char *libraryPath, const char *name, char *out, size_t cbOut)
{
    for (const char *p = libraryPath; *p;) {
        const char *end = strchr(p, ':');
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n && n + 1 + strlen(name) < cbOut) {
            memcpy(out, p, n);
            out[n] = '/';
            strcpy(out + n + 1, name);
            if (access(out, F_OK) == 0)
                return true;
        }
        p += n + (end ? 1 : 0);
    }
    return false;
}

}  // namespace

bool resolvePreloads(int imageFd, const char *libraryPath, char *out, size_t cbOut)
{
    NeededList queue;
    if (!readNeeded(imageFd, &queue))
        return false;
    char seen[kMaxModules][kMaxName];
    int cSeen = 0;
    size_t used = 0;
    out[0] = 0;
    for (int next = 0; next < queue.count; ++next) {
        const char *name = queue.names[next];
        bool known = strchr(name, '/') != nullptr;  // a path: the loader searches nothing
        for (int i = 0; i < cSeen && !known; ++i)
            known = strcmp(seen[i], name) == 0;
        if (known)
            continue;
        if (cSeen == kMaxModules)
            return false;
        strcpy(seen[cSeen++], name);
        char path[4096];
        bool isLoader = false;
        if (!findInLibraryPath(libraryPath, name, path, sizeof(path))) {
            const char *host = loadedHostModule(name, &isLoader);
            if (isLoader)
                continue;  // the loader itself is always there
            if (host && strlen(host) < sizeof(path))
                strcpy(path, host);
            else if (!findBesideHostLibrary(name, path, sizeof(path)))
                return false;
        }
        size_t n = strlen(path);
        if (strchr(path, ':') || strchr(path, ' ') || used + n + 2 > cbOut)
            return false;
        if (used)
            out[used++] = ':';
        memcpy(out + used, path, n + 1);
        used += n;
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        bool read = fd >= 0 && readNeeded(fd, &queue);
        if (fd >= 0)
            close(fd);
        if (!read)
            return false;
    }
    return true;
}

}  // namespace os2
