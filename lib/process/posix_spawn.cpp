// posix_spawn and posix_spawnp. A child starts with a copy of its
// parent's inheritable descriptors, so the actions are applied to the
// parent's own table just before the start and undone right after; every
// descriptor an action would overwrite or close is kept meanwhile in a
// close-on-exec copy. The exec mutex is held from the first action to
// the last undo, so no other spawn or fork of the process sees the table
// between.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/error_mapping.h>
#include <process.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/fmutex.h>
#include <unistd.h>

#include "process/spawn_request.h"

namespace {

#define PSPAWN_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_PROCESS, "__spawni", __VA_ARGS__)

// What undoes one action: the descriptor it made, and the one it saved
// with the copy that holds it and its descriptor flags.
struct Undo {
    int fdProduced;
    int fdSaved;
    int fdCopy;
    int fFlags;
};
static_assert(sizeof(Undo) == 16);

class Actions {
public:
    Actions(const posix_spawn_file_actions_t *pActions, Undo *paUndo)
        : paActions_(pActions->__actions), cActions_(pActions->__used), paUndo_(paUndo)
    {
        for (int i = 0; i < cActions_; ++i)
            paUndo_[i] = {-1, -1, -1, -1};
    }

    // 0, or the errno of the action that failed (the ones before it stay
    // applied until undo).
    int apply()
    {
        for (int i = 0; i < cActions_; ++i, ++cApplied_) {
            const __spawn_action &a = paActions_[i];
            Undo &u = paUndo_[i];
            int rc = 0;
            switch (a.tag) {
            case __spawn_action::spawn_do_close:
                rc = save(a.action.close_action.fd, &u);
                if (!rc && close(a.action.close_action.fd))
                    rc = errno;
                break;
            case __spawn_action::spawn_do_dup2:
                rc = save(a.action.dup2_action.newfd, &u);
                if (!rc) {
                    if (dup2(a.action.dup2_action.fd, a.action.dup2_action.newfd) < 0)
                        rc = errno;
                    else
                        u.fdProduced = a.action.dup2_action.newfd;
                }
                break;
            case __spawn_action::spawn_do_open:
                rc = open(a.action.open_action, &u);
                break;
            }
            if (rc) {
                ++cApplied_;
                return rc;
            }
        }
        return 0;
    }

    // Every applied action undone, last first. A descriptor that gets its
    // saved file back is replaced by dup2 in one step, never closed first:
    // a number left free for a moment is what an open of another thread
    // takes, and the copy put over it then would end in that thread's
    // close.
    void undo()
    {
        while (cApplied_ > 0) {
            Undo &u = paUndo_[--cApplied_];
            if (u.fdProduced >= 0 && !(u.fdCopy >= 0 && u.fdSaved == u.fdProduced))
                close(u.fdProduced);
            if (u.fdCopy >= 0) {
                dup2(u.fdCopy, u.fdSaved);
                close(u.fdCopy);
                fcntl(u.fdSaved, F_SETFD, u.fFlags);
            }
        }
    }

private:
    bool named(int fd) const
    {
        for (int i = 0; i < cActions_; ++i) {
            const __spawn_action &a = paActions_[i];
            if (a.action.close_action.fd == fd ||
                (a.tag == __spawn_action::spawn_do_dup2 && a.action.dup2_action.newfd == fd))
                return true;
        }
        return false;
    }

    // A copy of fd at a number that no action names. dup picks a number
    // the system has free, where one that the table only shows free may
    // be a descriptor the platform holds for a moment on another thread:
    // a dup2 over it would end in that thread's close. Each number an
    // action names is held while the next copy is made.
    int copyOf(int fd) const
    {
        int fdCopy = dup(fd);
        if (fdCopy < 0 || !named(fdCopy))
            return fdCopy;
        int fdNext = copyOf(fd);
        close(fdCopy);
        return fdNext;
    }

    // Keeps an open descriptor in a close-on-exec copy.
    int save(int fd, Undo *pUndo)
    {
        if (!__libc_FH(fd))
            return 0;
        int fFlags = fcntl(fd, F_GETFD);
        if (fFlags < 0)
            return errno;
        int fdCopy = copyOf(fd);
        if (fdCopy < 0)
            return errno;
        fcntl(fdCopy, F_SETFD, FD_CLOEXEC);
        pUndo->fdSaved = fd;
        pUndo->fdCopy = fdCopy;
        pUndo->fFlags = fFlags;
        return 0;
    }

    int open(const decltype(__spawn_action::action.open_action) &a, Undo *pUndo)
    {
        int fd = ::open(a.path, a.oflag, a.mode);
        if (fd < 0)
            return errno;
        if (fd != a.fd) {
            int rc = save(a.fd, pUndo);
            if (!rc && dup2(fd, a.fd) < 0)
                rc = errno;
            close(fd);
            if (rc)
                return rc;
        }
        pUndo->fdProduced = a.fd;
        return 0;
    }

    const __spawn_action *paActions_;
    int cActions_;
    Undo *paUndo_;
    int cApplied_ = 0;
};

// Whether fd is open when action i runs: as the last earlier action that
// names it as its result leaves it, else as the table has it now.
bool openAt(const posix_spawn_file_actions_t *pActions, int i, int fd)
{
    while (--i >= 0) {
        const __spawn_action &a = pActions->__actions[i];
        if (a.tag == __spawn_action::spawn_do_close && a.action.close_action.fd == fd)
            return false;
        if ((a.tag == __spawn_action::spawn_do_dup2 && a.action.dup2_action.newfd == fd) ||
            (a.tag == __spawn_action::spawn_do_open && a.action.open_action.fd == fd))
            return true;
    }
    return __libc_FH(fd) != nullptr;
}

}  // namespace

int __spawni(pid_t *ppid, const char *pszPath, const posix_spawn_file_actions_t *pActions,
             const posix_spawnattr_t *pAttr, char *const papszArgs[], char *const papszEnv[], int fUsePath)
{
    PSPAWN_LOG("path=%s actions=%d fUsePath=%d\n", pszPath ? pszPath : "<null>", pActions ? pActions->__used : -1,
               fUsePath);
    if (!pActions || pActions->__used <= 0) {
        int pid = corvx0::spawnRequest(P_NOWAIT, pszPath, papszArgs, papszEnv, fUsePath, false);
        if (pid < 0)
            return errno;
        if (ppid)
            *ppid = pid;
        return 0;
    }

    if (unsigned rc = _fmutex_request(&__libc_gmtxExec, _FMR_IGNINT))
        return __libc_native2errno(rc);
    int rc = 0;
    for (int i = 0; i < pActions->__used && !rc; ++i) {
        const __spawn_action &a = pActions->__actions[i];
        if (a.tag != __spawn_action::spawn_do_open && !openAt(pActions, i, a.action.close_action.fd))
            rc = EINVAL;
    }
    auto *paUndo = rc ? nullptr : static_cast<Undo *>(_hmalloc(size_t(pActions->__used) * sizeof(Undo)));
    if (!rc && !paUndo)
        rc = errno ? errno : ENOMEM;
    if (rc) {
        _fmutex_release(&__libc_gmtxExec);
        PSPAWN_LOG("ret %d\n", rc);
        return rc;
    }

    Actions actions(pActions, paUndo);
    int iErrno = errno;
    rc = actions.apply();
    if (!rc) {
        int pid = corvx0::spawnRequest(P_NOWAIT, pszPath, papszArgs, papszEnv, fUsePath, true);
        iErrno = errno;
        if (pid < 0)
            rc = iErrno;
        else if (ppid)
            *ppid = pid;
    }
    actions.undo();
    _fmutex_release(&__libc_gmtxExec);
    free(paUndo);
    errno = iErrno;
    PSPAWN_LOG("ret %d\n", rc);
    return rc;
}

int posix_spawn(pid_t *ppid, const char *pszPath, const posix_spawn_file_actions_t *pActions,
                const posix_spawnattr_t *pAttr, char *const papszArgs[], char *const papszEnv[])
{
    return __spawni(ppid, pszPath, pActions, pAttr, papszArgs, papszEnv, 0);
}

int posix_spawnp(pid_t *ppid, const char *pszFile, const posix_spawn_file_actions_t *pActions,
                 const posix_spawnattr_t *pAttr, char *const papszArgs[], char *const papszEnv[])
{
    return __spawni(ppid, pszFile, pActions, pAttr, papszArgs, papszEnv, 1);
}
