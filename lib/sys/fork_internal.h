// The fork engine's buffer primitives and page services, shared by its
// files. The buffer belongs to whichever process holds the handle's mutex.
#pragma once

#include <os2/exception.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/logging.h>

constexpr unsigned kForkGroup = __LIBC_LOG_GRP_FORK;
constexpr unsigned kForkPacketMin = 16;  // END and NEXT
constexpr unsigned kForkPage = 4096;
// Reserved words of the handle the engine uses: the parent's exception
// chain head at the fork, the pid of the child the parent started, and
// the offsets from the handle of the end of its committed front (head and
// packets) and of the start of its committed back (completion callbacks).
constexpr unsigned kForkReservedChain = 0;
constexpr unsigned kForkReservedChildPid = 1;
constexpr unsigned kForkReservedCommitFront = 2;
constexpr unsigned kForkReservedCommitBack = 3;
// While the exchange runs the forking thread and the child stay on the
// processor the fork started on: whether they do, and the processors the
// forking thread may run on otherwise (a bit set, processor n at bit n).
constexpr unsigned kForkReservedBound = 4;
constexpr unsigned kForkReservedProcessors = 8;
constexpr unsigned kForkProcessorWords = 16;

#define FORK_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kForkGroup, __func__, __VA_ARGS__)
#define FORK_ASSERTM(expr, ...) __LIBC_ASSERTM(kForkGroup, expr, __VA_ARGS__)

enum class ForkSide { Child, Parent };

// The side of the calling process: the parent is the process of pidParent.
ForkSide forkOwnSide(__LIBC_PFORKHANDLE pForkHandle);

void forkBufReset(__LIBC_PFORKHANDLE pForkHandle);
void forkBufEnd(__LIBC_PFORKHANDLE pForkHandle);
// Makes room for cb bytes, flushing when needed: 0 or -E2BIG.
int forkBufSpace(__LIBC_PFORKHANDLE pForkHandle, unsigned cb);
// Commits the handle's pages in [pvFrom, pvTo) that are not yet: 0, or
// -ENOMEM when the system has no room for them.
int forkBufCommit(__LIBC_PFORKHANDLE pForkHandle, const void *pvFrom, const void *pvTo);
// Starts a packet of the type at pBufCur (the caller has made room).
__LIBC_PFORKPKGHDR forkBufPacket(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKPKGTYPE enmType, unsigned cb);
int forkBufGive(__LIBC_PFORKHANDLE pForkHandle, ForkSide enmSide);
int forkBufWait(__LIBC_PFORKHANDLE pForkHandle, ForkSide enmSide);
int forkBufProcess(__LIBC_PFORKHANDLE pForkHandle, ForkSide enmSide, bool *pfNext);
int forkBufGiveWaitNext(__LIBC_PFORKHANDLE pForkHandle, ForkSide enmSide);

// The handle's services.
int forkDuplicatePages(__LIBC_PFORKHANDLE pForkHandle, void *pvStart, void *pvEnd, unsigned fFlags);
int forkInvoke(__LIBC_PFORKHANDLE pForkHandle, int (*pfn)(__LIBC_PFORKHANDLE, void *, size_t), void *pvArg,
               size_t cbArg);
int forkFlush(__LIBC_PFORKHANDLE pForkHandle);
int forkCompletionCallback(__LIBC_PFORKHANDLE pForkHandle, __LIBC_PFNCOMPLETIONCALLBACK pfnCallback, void *pvArg,
                           __LIBC_FORKCTX enmContext);

// Copies whole pages (cb a multiple of 4096).
void forkCopyPages(void *pvDst, const void *pvSrc, size_t cb);
// Puts received pages in place: a page that is zero both in the packet and
// here is not written, so memory this process never touched (fresh private
// pages) stays unallocated. fFresh: the pages were committed just now, so
// they are zero without being read.
void forkPlacePages(void *pvDst, const void *pvSrc, size_t cb, bool fFresh);

// The handle's semaphores, read while the handle is still this side's.
struct ForkHandleSems {
    unsigned long hmtx, hevParent, hevChild;
};
ForkHandleSems forkHandleSems(__LIBC_PFORKHANDLE pForkHandle);
// Closes the semaphores and lets the memory go, reading nothing of the
// handle but its size and commit marks (fKeep) once the other side may use
// it again. fKeep: the parent of a fork that completed keeps the memory
// for its next fork, unless it keeps one already.
void forkHandleRelease(__LIBC_PFORKHANDLE pForkHandle, const ForkHandleSems &sems, bool fKeep);

// Gives the calling thread the processors the forking thread may run on,
// kept in the handle, when the fork bound it to one.
void forkProcessorsBack(__LIBC_PFORKHANDLE pForkHandle);

// The batch of one ABORT packet with the result, in a reset buffer.
void forkWriteAbort(__LIBC_PFORKHANDLE pForkHandle, int rc);

// The child's fatal error: tells the parent (ABORT) when it can and
// panics with the exception context, if any.
[[noreturn]] void forkChildFatal(__LIBC_PFORKHANDLE pForkHandle, int rc, void *pvCtx);

// The parent's fork exception handler and its record: while the fork
// runs it ends the exchange on a fault; fCompletionDone says it has run
// the parent's completion callbacks already.
struct ForkParentXcptRecord {
    EXCEPTIONREGISTRATIONRECORD Core;
    volatile int fCompletionDone;
};
ULONG APIENTRY forkParentXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegRec,
                                     PCONTEXTRECORD pCtx, PVOID pvDispatch);

// The child's fork exception handler, from its registration to the end
// of the rebuild: a fault there fails the fork.
ULONG APIENTRY forkChildXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegRec,
                                    PCONTEXTRECORD pCtx, PVOID pvDispatch);
