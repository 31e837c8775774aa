#include "launch.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <os2/errors.h>

#include "exeformat.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "module_preload.h"
#include "module_search.h"
#include "paths.h"

namespace os2 {

namespace {

// The images this process prepared lately, by program file: a program
// started again from an unchanged file (same device, inode, size and time)
// runs from the image made the first time. The memory files sit in the
// platform's descriptor range.
struct CachedImage {
    dev_t    dev;
    ino_t    ino;
    off_t    size;
    timespec mtime;
    int      fd = -1;
    bool     libraryAware;
    uint64_t lastUse;
};
constexpr int kCachedImages = 8;
constexpr int kCachedImageFdBase = kPlatformFdBase + 64;
CachedImage gImages[kCachedImages];
uint64_t gImageUses;
pthread_mutex_t gImagesLock = PTHREAD_MUTEX_INITIALIZER;

bool sameFile(const CachedImage &c, const struct stat &st)
{
    return c.fd >= 0 && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A copy of the cached image's descriptor for the caller, or -1.
int cachedImage(const struct stat &st, bool *libraryAware)
{
    pthread_mutex_lock(&gImagesLock);
    int fd = -1;
    for (CachedImage &c : gImages)
        if (sameFile(c, st)) {
            fd = fcntl(c.fd, F_DUPFD_CLOEXEC, 0);
            *libraryAware = c.libraryAware;
            c.lastUse = ++gImageUses;
            break;
        }
    pthread_mutex_unlock(&gImagesLock);
    return fd;
}

void cacheImage(const struct stat &st, int imageFd, bool libraryAware)
{
    int keep = fcntl(imageFd, F_DUPFD_CLOEXEC, kCachedImageFdBase);
    if (keep < 0)
        return;
    pthread_mutex_lock(&gImagesLock);
    CachedImage *slot = &gImages[0];
    for (CachedImage &c : gImages)
        if (c.fd < 0 || c.lastUse < slot->lastUse)
            slot = &c;
    if (slot->fd >= 0)
        close(slot->fd);
    *slot = CachedImage{st.st_dev, st.st_ino, st.st_size, st.st_mtim, keep, libraryAware, ++gImageUses};
    pthread_mutex_unlock(&gImagesLock);
}

}  // namespace

APIRET prepareProgram(const char *hostPath, PreparedProgram *out)
{
    int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    bool libraryAware = false;
    int cached = cachedImage(st, &libraryAware);
    if (cached >= 0) {
        close(fd);
        out->imageFd = cached;
        out->libraryAware = libraryAware;
        return NO_ERROR;
    }
    unsigned char head[kExeHeaderSize];
    ssize_t cb = pread(fd, head, sizeof(head), 0);
    ExeInfo info = classifyExe(head, cb > 0 ? size_t(cb) : 0, uint64_t(st.st_size));
    if (info.kind == ExeKind::NotProgram) {
        close(fd);
        return ERROR_INVALID_EXE_SIGNATURE;
    }
    if (info.kind == ExeKind::BadFormat) {
        close(fd);
        return ERROR_BAD_EXE_FORMAT;
    }
    Elf32_Ehdr eh;
    if (pread(fd, &eh, sizeof(eh), info.elfOffset) != ssize_t(sizeof(eh)) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_386 || eh.e_type != ET_EXEC ||
        uint64_t(st.st_size) > SIZE_MAX) {  // an image is copied whole into the process's reach
        close(fd);
        return ERROR_BAD_EXE_FORMAT;
    }
    int mfd = memfd_create("os2-image", MFD_CLOEXEC);
    if (mfd < 0) {
        close(fd);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    off_t off = info.elfOffset;
    size_t left = size_t(st.st_size) - info.elfOffset;
    while (left) {
        ssize_t n = sendfile(mfd, fd, &off, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            close(fd);
            close(mfd);
            return ERROR_READ_FAULT;
        }
        left -= size_t(n);
    }
    close(fd);
    out->imageFd = mfd;
    out->libraryAware = info.libraryAware;
    cacheImage(st, mfd, info.libraryAware);
    return NO_ERROR;
}

int makeStartBlock(uint16_t pid, uint16_t ppid, const char *exeOs2Path,
                   const char *args, size_t cbArgs, const char *env, size_t cbEnv)
{
    int fd = memfd_create("os2-start", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    StartBlockHeader h;
    memset(&h, 0, sizeof(h));
    h.magic = kStartBlockMagic;
    h.size = uint32_t(sizeof(h) + cbArgs + cbEnv);
    h.pid = pid;
    h.ppid = ppid;
    h.cbArgs = uint32_t(cbArgs);
    h.cbEnv = uint32_t(cbEnv);
    strncpy(h.exeOs2Path, exeOs2Path, sizeof(h.exeOs2Path) - 1);
    if (!writeAll(fd, &h, sizeof(h)) || !writeAll(fd, args, cbArgs) || !writeAll(fd, env, cbEnv)) {
        close(fd);
        return -1;
    }
    return fd;
}

void buildHostCommand(HostCommand *cmd, const char *exeHostPath, const char *envBlock, int imageFd, bool keep)
{
    snprintf(cmd->path, sizeof(cmd->path), "%s", exeHostPath);
    snprintf(cmd->instance, sizeof(cmd->instance), "OS2_INSTANCE=%s", instanceKey());

    // The module search path, the same that DosLoadModule walks.
    static const char prefix[] = "LD_LIBRARY_PATH=";
    memcpy(cmd->libraryPath, prefix, sizeof(prefix));
    buildModuleSearchPath(envBlock, exeHostPath, cmd->libraryPath + sizeof(prefix) - 1,
                          sizeof(cmd->libraryPath) - (sizeof(prefix) - 1));
    cmd->argv[0] = cmd->path;
    cmd->argv[1] = nullptr;
    int n = 0;
    cmd->envp[n++] = cmd->instance;
    cmd->envp[n++] = cmd->libraryPath;
    const char *folder = getenv("OS2_INSTANCE_DIR");
    if (folder && *folder) {
        snprintf(cmd->folder, sizeof(cmd->folder), "OS2_INSTANCE_DIR=%s", instanceFolder());
        cmd->envp[n++] = cmd->folder;
    }
    // The modules the program needs, by path, in the order the loader would
    // load them: the same load, without its search. DosLoadModule's modules
    // still find theirs through the library path.
    static const char preload[] = "LD_PRELOAD=";
    memcpy(cmd->preload, preload, sizeof(preload));
    if (resolvePreloads(imageFd, cmd->libraryPath + sizeof(prefix) - 1, cmd->preload + sizeof(preload) - 1,
                        sizeof(cmd->preload) - (sizeof(preload) - 1), keep) &&
        cmd->preload[sizeof(preload) - 1])
        cmd->envp[n++] = cmd->preload;
    cmd->envp[n] = nullptr;
}

int execPrepared(int imageFd, int startFd, const HostCommand *cmd)
{
    int pers = personality(0xFFFFFFFF);
    if (pers != -1)
        personality(static_cast<unsigned long>(pers) | ADDR_NO_RANDOMIZE | ADDR_COMPAT_LAYOUT);
    if (dup2(imageFd, kExeImageFd) < 0 || dup2(startFd, kStartBlockFd) < 0)
        return errno;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    syscall(SYS_execveat, kExeImageFd, "", cmd->argv, cmd->envp, AT_EMPTY_PATH);
    return errno;
}

namespace {

struct SpawnJob {
    int               imageFd, startFd;
    const HostCommand *cmd;
    bool              sharedTable;  // started with this process's descriptor table
    int               err;
};

#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE (1U << 1)
#endif

// The child's own descriptor table, of the program's handles only: the
// kernel copies the table up to the platform's range and no further (the
// platform's descriptors all end at the exec anyway). A kernel without
// that request copies the whole table.
bool unshareProgramHandles()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(kPlatformFdBase), ~0U, CLOSE_RANGE_UNSHARE) == 0)
        return true;
#endif
    return unshare(CLONE_FILES) == 0;
}

// The child of spawnPrepared, on a stack of its own in the shared memory.
// It has a copy of the signal handlers: the handled ones go back to the
// default before the mask opens, so no handler of the parent runs here.
// One call a signal sets the default and tells what was there; an ignored
// signal gets its SIG_IGN back (every signal is blocked meanwhile).
int spawnedChild(void *arg)
{
    auto *job = static_cast<SpawnJob *>(arg);
    if (job->sharedTable && !unshareProgramHandles()) {
        job->err = errno;
        _exit(127);
    }
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (sig != SIGKILL && sig != SIGSTOP && sigaction(sig, &dfl, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr);
    }
    job->err = execPrepared(job->imageFd, job->startFd, job->cmd);
    _exit(127);
}

}  // namespace

pid_t spawnPrepared(int imageFd, int startFd, const HostCommand *cmd, int *err)
{
    constexpr size_t kStackSize = 64 << 10;
    void *stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        *err = errno;
        return -1;
    }
    // Copying a descriptor table that reaches into the platform's range
    // costs the kernel a walk over all of it: the child starts on this
    // table and makes its own of the program's handles. The two memory
    // files it takes along must lie below that range.
    bool shareTable = imageFd < kPlatformFdBase && startFd < kPlatformFdBase;
    SpawnJob job{imageFd, startFd, cmd, shareTable, 0};
    // Nothing is delivered to the child before its handlers are reset.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    int flags = CLONE_VM | CLONE_VFORK | SIGCHLD | (shareTable ? CLONE_FILES : 0);
    pid_t child = clone(spawnedChild, static_cast<char *>(stack) + kStackSize, flags, &job);
    int cloneErr = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    munmap(stack, kStackSize);
    *err = child < 0 ? cloneErr : job.err;
    return child;
}

APIRET checkDescriptorLimit(char *why, size_t cbWhy)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= rlim_t(kPlatformFdsNeeded))
        return NO_ERROR;
    snprintf(why, cbWhy, "the open-file limit %llu is below the %d descriptors the platform needs",
             static_cast<unsigned long long>(rl.rlim_max), kPlatformFdsNeeded);
    return ERROR_TOO_MANY_OPEN_FILES;
}

APIRET apiretFromExecErrno(int err)
{
    switch (err) {
    case EBADF:  // a fixed descriptor above the open-file limit
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOEXEC:
    case ENOENT:  // the ELF interpreter is missing
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
        return ERROR_BAD_ENVIRONMENT;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_BAD_EXE_FORMAT;
    }
}

}  // namespace os2
