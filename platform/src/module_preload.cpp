// Resolving the modules a program needs (see module_preload.h). The host
// loader searches each folder of its library path for every module it has
// not found yet, and looks into a handful of hardware-capability
// sub-folders of each folder first; a start that names the modules by path
// is spared all of that.
#include "module_preload.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool resolveFresh(int imageFd, const char *libraryPath, char *out, size_t cbOut)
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

// The last resolution, with what it rests on: the image (its memory file
// stands for one program file), the library path, every folder the search
// could look into (a name that comes or goes there changes the folder's
// time) and every module file it read. A start that finds them all as they
// were takes the same list with a few status queries instead of the search.
struct Stamp {
    bool     present;
    dev_t    dev;
    ino_t    ino;
    off_t    size;
    timespec mtime;
    timespec ctime;
};

Stamp stampOf(int rc, const struct stat &st)
{
    if (rc != 0)
        return Stamp{};
    return Stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

Stamp pathStamp(const char *path)
{
    struct stat st;
    return stampOf(stat(path, &st), st);
}

bool sameStamp(const Stamp &a, const Stamp &b)
{
    if (a.present != b.present)
        return false;
    return !a.present || (a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
                          a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
                          a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec);
}

constexpr int kMaxStamped = 2 * kMaxModules;

struct KeptResolution {
    bool  valid;
    Stamp image;
    char *libraryPath;          // malloc'd
    char *preloads;             // malloc'd
    int   count;
    char *paths[kMaxStamped];   // malloc'd: the folders and module files
    Stamp stamps[kMaxStamped];
};
KeptResolution gKept;
pthread_mutex_t gKeptLock = PTHREAD_MUTEX_INITIALIZER;

void dropKept()
{
    free(gKept.libraryPath);
    free(gKept.preloads);
    for (int i = 0; i < gKept.count; ++i)
        free(gKept.paths[i]);
    gKept = KeptResolution{};
}

bool keepPath(const char *path, size_t n)
{
    for (int i = 0; i < gKept.count; ++i)
        if (strncmp(gKept.paths[i], path, n) == 0 && !gKept.paths[i][n])
            return true;
    if (gKept.count == kMaxStamped)
        return false;
    char *copy = strndup(path, n);
    if (!copy)
        return false;
    gKept.paths[gKept.count] = copy;
    gKept.stamps[gKept.count++] = pathStamp(copy);
    return true;
}

// Each ':'-separated entry of list, and with folders the folder of each.
bool keepEntries(const char *list, bool folders)
{
    for (const char *p = list; *p;) {
        const char *end = strchr(p, ':');
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n && !keepPath(p, n))
            return false;
        const char *slash = static_cast<const char *>(memrchr(p, '/', n));
        if (folders && slash && slash > p && !keepPath(p, size_t(slash - p)))
            return false;
        p += n + (end ? 1 : 0);
    }
    return true;
}

void keepResolution(const Stamp &image, const char *libraryPath, const char *preloads)
{
    dropKept();
    gKept.libraryPath = strdup(libraryPath);
    gKept.preloads = strdup(preloads);
    if (!gKept.libraryPath || !gKept.preloads || !keepEntries(libraryPath, false) || !keepEntries(preloads, true)) {
        dropKept();
        return;
    }
    gKept.image = image;
    gKept.valid = true;
}

bool keptStillHolds(const Stamp &image, const char *libraryPath, size_t cbOut)
{
    if (!gKept.valid || !sameStamp(gKept.image, image) || strcmp(gKept.libraryPath, libraryPath) != 0 ||
        strlen(gKept.preloads) >= cbOut)
        return false;
    for (int i = 0; i < gKept.count; ++i)
        if (!sameStamp(gKept.stamps[i], pathStamp(gKept.paths[i])))
            return false;
    return true;
}

}  // namespace

bool resolvePreloads(int imageFd, const char *libraryPath, char *out, size_t cbOut, bool keep)
{
    if (!keep)
        return resolveFresh(imageFd, libraryPath, out, cbOut);
    struct stat st;
    Stamp image = stampOf(fstat(imageFd, &st), st);
    pthread_mutex_lock(&gKeptLock);
    bool kept = image.present && keptStillHolds(image, libraryPath, cbOut);
    if (kept)
        strcpy(out, gKept.preloads);
    pthread_mutex_unlock(&gKeptLock);
    if (kept)
        return true;
    if (!resolveFresh(imageFd, libraryPath, out, cbOut))
        return false;
    if (image.present) {
        pthread_mutex_lock(&gKeptLock);
        keepResolution(image, libraryPath, out);
        pthread_mutex_unlock(&gKeptLock);
    }
    return true;
}

}  // namespace os2
