// select: every descriptor of a call must be of one kind, whose select
// does the waiting; without descriptors it sleeps on the signal engine's
// wait event. A byte the text reader already took (a look-ahead byte)
// makes its descriptor readable whatever the kind says.
#include <errno.h>
#include <string.h>
#include <sys/select.h>
#include <os2.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>

#include "sys/signal_internal.h"

namespace {

// One below SEM_INDEFINITE_WAIT, so that a very long timeout stays a finite wait.
constexpr ULONG kLongestWait = 0xFFFFFFFEUL;

bool isSet(const fd_set *p, int fd)
{
    return p && FD_ISSET(fd, p);
}

int sleepFor(const struct timeval *tv)
{
    ULONG ulMs = SEM_INDEFINITE_WAIT;
    if (tv) {
        if (tv->tv_sec < 0 || tv->tv_usec < 0) {
            errno = EINVAL;
            return -1;
        }
        // Worked out in 64 bits and then clamped, since seconds times 1000 can pass 32 bits:
        // 5000000 seconds are 5000000000 ms.
        const unsigned long long ull = (unsigned long long)tv->tv_sec * 1000 + (unsigned long)tv->tv_usec / 1000;
        ulMs = ull > kLongestWait ? kLongestWait : ULONG(ull);
        // A timeout below a millisecond, such as 500 microseconds, is rounded up to 1, as 0 would
        // only poll.
        if (ulMs == 0 && tv->tv_usec)
            ulMs = 1;
    }
    APIRET rc = DosWaitEventSem(HEV(__libc_back_ghevWait), ulMs);
    if (rc == NO_ERROR || rc == ERROR_TIMEOUT || rc == ERROR_SEM_TIMEOUT)
        return 0;
    errno = __libc_native2errno(rc);
    return -1;
}

// errno of a failed kind's select; -1.
int failed(int rc)
{
    // A kind's select may answer with a negative errno value or a positive OS/2 error code.
    errno = rc < 0 ? -rc : __libc_native2errno(unsigned(rc));
    return -1;
}

}  // namespace

extern "C" int __select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, struct timeval *tv)
{
    if (!readfds && !writefds && !exceptfds)
        return sleepFor(tv);
    if (nfds <= 0) {
        errno = EINVAL;
        return -1;
    }

    // Bytes of whole 32-bit words: 33 descriptors need 64 / 32 * 4 = 8.
    const size_t cbSet = (size_t(nfds) + 31) / 32 * 4;
    unsigned long *pauMarked = nullptr;
    int cMarked = 0;
    int (*pfnSelect)(int, void *, void *, void *, void *, int *) = nullptr;
    for (int fd = 0; fd < nfds; fd++) {
        if (!isSet(readfds, fd) && !isSet(writefds, fd) && !isSet(exceptfds, fd))
            continue;
        __LIBC_PFH pFH = __libc_FH(fd);
        if (!pFH) {
            errno = EBADF;
            return -1;
        }
        // The first descriptor sets pfnSelect and later ones must match it, because a single call
        // has to wait for them all.
        if (!pFH->pOps || !pFH->pOps->pfnSelect || (pfnSelect && pFH->pOps->pfnSelect != pfnSelect)) {
            errno = EINVAL;
            return -1;
        }
        pfnSelect = pFH->pOps->pfnSelect;
        if (readfds && pFH->iLookAhead != -1) {
            if (!pauMarked) {
                // On the stack, so no return path has to free it.
                pauMarked = static_cast<unsigned long *>(__builtin_alloca(cbSet));
                memset(pauMarked, 0, cbSet);
            }
            // Descriptor 35 is bit 3 of word 1.
            pauMarked[fd / 32] |= 1UL << (fd % 32);
            cMarked++;
        }
    }

    int cReady = 0;
    if (!cMarked) {
        if (int rc = pfnSelect(nfds, readfds, writefds, exceptfds, tv, &cReady); rc != 0)
            return failed(rc);
        return cReady;
    }

    // A descriptor is ready already: only look at the others.
    struct timeval tvPoll = {0, 0};
    if (int rc = pfnSelect(nfds, readfds, writefds, exceptfds, &tvPoll, &cReady); rc != 0)
        return failed(rc);
    if (cReady == 0) {
        // The poll found nothing, so the marks alone become the read set.
        memcpy(readfds->fds_bits, pauMarked, (size_t(nfds) + 7) / 8);
        return cMarked;
    }
    for (int fd = 0; fd < nfds; fd++) {
        if (!((pauMarked[fd / 32] >> (fd % 32)) & 1) || FD_ISSET(fd, readfds))
            continue;
        FD_SET(fd, readfds);
        // A descriptor that the poll already put in the write or except set has been counted, so
        // its added read bit leaves the number as it is.
        if (!isSet(writefds, fd) && !isSet(exceptfds, fd))
            cReady++;
    }
    return cReady;
}

extern "C" int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, struct timeval *tv)
{
    return __select(nfds, readfds, writefds, exceptfds, tv);
}
