// popen and pclose: a command run by the default shell with its standard
// input or output on a pipe to a stream of the caller. The caller's
// descriptor 0 or 1 is the pipe only while the shell is started, with the
// standard stream over it and the exec mutex held, so neither the
// process's other streams nor another spawn ever see the swap, and no
// other child inherits an end of the pipe or the saved descriptor.
#include <errno.h>
#include <fcntl.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/stream.h>

#include "process/spawn_request.h"

namespace {

void closeKeepingErrno(int fd)
{
    int iErrno = errno;
    close(fd);
    errno = iErrno;
}

// The exec mutex and the lock of the standard stream over the swapped
// descriptor, the mutex first as fork takes them. Everything that makes or
// moves a descriptor a child could inherit happens under both: the pipe
// before its ends are close-on-exec, the saved copy of the standard
// descriptor, and the swap itself.
class StartLock {
public:
    explicit StartLock(FILE *pStd) : pStd_(pStd) {}

    bool take()
    {
        if (unsigned rc = _fmutex_request(&__libc_gmtxExec, _FMR_IGNINT)) {
            errno = __libc_native2errno(rc);
            return false;
        }
        _stream_lock(pStd_);
        fHeld_ = true;
        return true;
    }

    ~StartLock()
    {
        if (fHeld_) {
            int iErrno = errno;
            _stream_unlock(pStd_);
            _fmutex_release(&__libc_gmtxExec);
            errno = iErrno;
        }
    }

private:
    FILE *pStd_;
    bool fHeld_ = false;
};

// The standard descriptor while the shell starts, and its way back.
class Redirection {
public:
    explicit Redirection(int fdStd) : fdStd_(fdStd) {}

    // Saves the standard descriptor and puts fdChild there; false with
    // errno when it cannot.
    bool begin(int fdChild)
    {
        if ((fdFlags_ = fcntl(fdStd_, F_GETFD)) == -1)
            return false;
        if ((fdSaved_ = dup(fdStd_)) == -1)
            return false;
        fcntl(fdSaved_, F_SETFD, FD_CLOEXEC);
        if (dup2(fdChild, fdStd_) == -1) {
            end();
            errno = EBADF;
            return false;
        }
        return true;
    }

    // The standard descriptor as it was; errno is kept.
    void end()
    {
        if (fdSaved_ == -1)
            return;
        int iErrno = errno;
        dup2(fdSaved_, fdStd_);
        close(fdSaved_);
        fcntl(fdStd_, F_SETFD, fdFlags_);
        fdSaved_ = -1;
        errno = iErrno;
    }

    ~Redirection() { end(); }

private:
    int fdStd_;
    int fdFlags_ = 0;
    int fdSaved_ = -1;
};

}  // namespace

FILE *popen(const char *pszCommand, const char *pszMode)
{
    if (!pszMode || (pszMode[0] != 'r' && pszMode[0] != 'w')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool fRead = pszMode[0] == 'r';
    StartLock lock(fRead ? stdout : stdin);
    if (!lock.take())
        return nullptr;
    int afd[2];
    if (pipe(afd) != 0)
        return nullptr;
    if (fcntl(afd[0], F_SETFD, FD_CLOEXEC) == -1 || fcntl(afd[1], F_SETFD, FD_CLOEXEC) == -1) {
        closeKeepingErrno(afd[0]);
        closeKeepingErrno(afd[1]);
        return nullptr;
    }
    int fdMine = fRead ? afd[0] : afd[1];
    int fdChild = fRead ? afd[1] : afd[0];
    Redirection redirection(fRead ? 1 : 0);
    if (!redirection.begin(fdChild)) {
        closeKeepingErrno(fdMine);
        closeKeepingErrno(fdChild);
        return nullptr;
    }
    // The child's end lives on as the standard descriptor.
    if (close(fdChild) != 0) {
        redirection.end();
        closeKeepingErrno(fdMine);
        return nullptr;
    }
    FILE *pStream = fdopen(fdMine, pszMode);
    if (!pStream) {
        redirection.end();
        closeKeepingErrno(fdMine);
        return nullptr;
    }
    char szShell[260], szOpt[8];
    size_t offArg0 = 0;
    if (int rc = __libc_Back_processGetDefaultShell(szShell, sizeof(szShell), &offArg0, szOpt, sizeof(szOpt)); rc) {
        redirection.end();
        fclose(pStream);
        errno = -rc;
        return nullptr;
    }
    char *apszArgs[] = {szShell + offArg0, szOpt, const_cast<char *>(pszCommand), nullptr};
    int pid = corvx0::spawnRequest(P_NOWAIT, szShell, apszArgs, nullptr, true, true);
    redirection.end();
    if (pid < 0) {
        int iErrno = errno;
        fclose(pStream);
        errno = iErrno;
        return nullptr;
    }
    pStream->_pid = pid;
    return pStream;
}

int pclose(FILE *pStream)
{
    if (!pStream || !(pStream->_flags & _IOOPEN)) {
        errno = EBADF;
        return -1;
    }
    // A stream popen did not make stays open; its slot may be reused as soon
    // as it is closed, so the child is read first.
    int pid = pStream->_pid;
    if (pid <= 0) {
        errno = ECHILD;
        return -1;
    }
    const bool fReading = (pStream->_flags & _IOREAD) != 0 && !(pStream->_flags & _IOWRT);
    int rcClose = fclose(pStream);
    int iCloseErrno = errno;
    int iStatus = 0;
    int rcWait;
    while ((rcWait = waitpid(pid, &iStatus, 0)) == -1 && errno == EINTR) {
    }
    if (rcWait != pid)
        return -1;
    if (rcClose != 0 && !(fReading && iCloseErrno == EBADF)) {
        errno = iCloseErrno;
        return -1;
    }
    return iStatus;
}
