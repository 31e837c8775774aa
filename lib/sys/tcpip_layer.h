// The socket layer of one TCP/IP stack: socket descriptors of the
// descriptor table whose operations call the stack, the stack's entry
// points bound by ordinal on first use, the layer's list of socket
// handles, the reference counts shared with other processes, select over
// socket descriptors and the clean-up at process end.
//
// The 4.4 stack (TCPIP32) and the 4.3 stack (SO32DLL) differ only in the
// points the Stack argument names: the module, the handle kind, the form
// of the control request, the lengths of the 4.3 control requests and the
// form of select's sets. Each instantiation has its own statics, so both
// layers may be active in one process.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/smutex.h>
#include <os2.h>
#include <os2/tcpip.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/tcpip.h>
#include <PellanLIBC/thread.h>

#include "tcpip_errors.h"

namespace corvx0::tcpip {

constexpr unsigned kGroup = __LIBC_LOG_GRP_SOCKET;

// The stack's entry points by ordinal.
enum : int {
    // This ordinal is called through two signatures: PFNIOCTL3 on the 4.4 stack, and PFNIOCTL4,
    // with a data length as fourth argument, on the 4.3 stack.
    kOrdIoctl = 8,
    kOrdRecv = 10,
    kOrdSend = 13,
    kOrdSoclose = 17,
    kOrdSockErrno = 20,
    kOrdAddSocket = 27,
    kOrdRemoveSocket = 28,
    kOrdSelect = 32,
    kOrdSetErrno = 35,
    // Looked up for the 4.4 stack alone: the form of the control call that takes a length, used
    // for the requests in kaIoctls44 and for the blocking mode.
    kOrdIoctlLen = 200,
};

using PFNRECV = int (*)(int, void *, int, int);
using PFNSEND = int (*)(int, const void *, int, int);
using PFNSOCKETCALL = int (*)(int);
using PFNSOCKERRNO = int (*)(void);
using PFNSETERRNO = void (*)(int);
using PFNIOCTL3 = int (*)(int, unsigned long, void *);
using PFNIOCTL4 = int (*)(int, unsigned long, void *, unsigned long);
using PFNSELECT = int (*)(int, void *, void *, void *, void *);

constexpr unsigned long kFionbio44 = 0x8004667EUL;
// The low 16 bits of kFionbio44. Requests are compared by these bits, so the short and the full
// form of the blocking-mode request are both recognised.
constexpr unsigned kFionbioLow = 0x667E;
constexpr unsigned kNoInheritMask = __LIBC_FH_NOINHERIT_MASK;
// These are in the stack's own form, for setErrno(): EBADF is 9, so the first is 10009, and
// errnoOfStackError() turns 10009 back into 9.
constexpr int kSocErrBadf = kSocketErrorBase + EBADF;
constexpr int kSocErrNotSock = kSocketErrorBase + ENOTSOCK;
constexpr int kSocErrIntr = kSocketErrorBase + EINTR;
// fileControl() tests the range from kRequestGetFd to kRequestGetFl, so request 2, which has no
// name here, is accepted along with 1 and 3.
constexpr int kRequestGetFd = 1, kRequestGetFl = 3, kRequestSetFl = 4;

// The log names of a layer's functions.
struct Names {
    // CORVX0_TCPIP_NAMES fills these by position, so a name added or moved here must be added or
    // moved at the same place in the macro.
    const char *pszAllocFHEx, *pszClose, *pszRead, *pszWrite, *pszDuplicate, *pszFileControl, *pszIOControl,
        *pszBsdSelect, *pszForkChild, *pszGetImp, *pszCleanup;
};
// The suffix is turned into a string and joined to the literal before it: with v as 44, the close
// entry reads "__libc_tcpipops_Close44".
#define CORVX0_TCPIP_NAMES(v)                                                                                      \
    {                                                                                                              \
        "__libc_TcpipAllocFHEx" #v, "__libc_tcpipops_Close" #v, "__libc_tcpipops_Read" #v,                        \
            "__libc_tcpipops_Write" #v, "__libc_tcpipops_Duplicate" #v, "__libc_tcpipops_FileControl" #v,          \
            "__libc_tcpipops_IOControl" #v, "__libc_Tcpipbsdselect" #v, "__libc_tcpipops_ForkChild" #v,            \
            "__libc_tcpipget_imp" #v, "__libc_tcpipCleanup" #v                                                     \
    }

// The data length of a 4.3 control request by the low 16 bits of its
// number; 0 for requests the stack does not know.
unsigned ioctlLength43(unsigned uLow);

// The 4.4 control requests that go to the stack with a length.
struct IoctlWithLength {
    // The key of the lookup. The caller's upper 16 bits are ignored and ulRequest goes to the
    // stack in their place, with cb as the length.
    unsigned uLow;
    unsigned long ulRequest;
    unsigned long cb;
};
// The lengths come from this table because the caller of ioControl() passes none, so its buffer
// has to hold that many bytes. Request 0x6E2D, for example, is sent as 0x40016E2D with 32772
// bytes.
inline constexpr IoctlWithLength kaIoctls44[] = {
    {0x6E2C, 0x40016E2CUL, 16},   {0x6E2D, 0x40016E2DUL, 32772}, {0x6E30, 0x40016E30UL, 4664},
    {0x6E31, 0x40016E31UL, 16},   {0x6E32, 0x40016E32UL, 40},    {0x6E33, 0x40016E33UL, 4664},
};

// A select set given by the caller: bit n of word n / 32 is descriptor n.
inline bool isSet(const unsigned *pau, int fd)
{
    // Descriptor 37 is bit 5 of word 1. There is no bound check: the caller keeps fd at zero or
    // above and inside the set. For the 4.3 stack inNative() also uses this with socket numbers.
    return (pau[unsigned(fd) / 32] >> (unsigned(fd) % 32)) & 1;
}
inline void clearBit(unsigned *pau, int fd)
{
    pau[unsigned(fd) / 32] &= ~(1U << (unsigned(fd) % 32));
}

// Stack: kf44 (the 4.4 forms), kpszModule, kType, kNames, gSocketOps.
template <class Stack>
struct Layer {
    // Newest handle first; NULL when the layer has no sockets. cleanup() finds through this list
    // what the process still holds, so a handle has to stay linked as long as its reference
    // counts.
    static inline __libc_SocketHandle *gpSocketsHead;
    // Held by insert() and remove() while they change the head and the links.
    static inline _smutex gsmtxSockets;
    static inline HMODULE ghmod;
    // One pointer for each ordinal and each stack, NULL until entry() has bound it.
    template <int iOrdinal>
    static inline void *gpfn;

    // Binding.

    static int getImp(int iOrdinal, void **ppfn)
    {
        // No lock is taken. Threads that find zero at the same time each load the module and store
        // the handle they got; the acquire here pairs with the exchange below.
        HMODULE hmod = __atomic_load_n(&ghmod, __ATOMIC_ACQUIRE);
        if (!hmod) {
            // Starts empty so that the log line has a terminated string even if the loader writes
            // nothing; the %.16s there stops at the buffer's size.
            char szErr[16] = "";
            if (APIRET rc = DosLoadModuleEx(szErr, sizeof(szErr), Stack::kpszModule, &hmod); rc != NO_ERROR) {
                errno = ENOSYS;
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, Stack::kNames.pszGetImp,
                              "ret -1 - DosLoadModule(,,%s,) failed. rc=%d szErr=%.16s\n", Stack::kpszModule, int(rc),
                              szErr);
                return -1;
            }
            __atomic_exchange_n(&ghmod, hmod, __ATOMIC_ACQ_REL);
        }
        PFN pfn = nullptr;
        if (APIRET rc = DosQueryProcAddr(hmod, ULONG(iOrdinal), nullptr, &pfn); rc != NO_ERROR) {
            errno = ENOSYS;
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, Stack::kNames.pszGetImp,
                          "ret -1 - DosQueryProcAddr(%#lx,%d,,) failed. rc=%d\n", hmod, iOrdinal, int(rc));
            return -1;
        }
        // The pointer is published before 0 is returned, which is what lets entry() read it back
        // from the same place. On the failure paths *ppfn is left as it was.
        __atomic_exchange_n(ppfn, reinterpret_cast<void *>(pfn), __ATOMIC_ACQ_REL);
        return 0;
    }

    // The entry point of an ordinal, bound on first use; NULL when the
    // module or the entry cannot be had (errno ENOSYS).
    template <int iOrdinal, typename F>
    static F entry()
    {
        // The usual path is this single load. After a failed binding the pointer is still NULL, so
        // the next call tries again instead of remembering the failure.
        void *pv = __atomic_load_n(&gpfn<iOrdinal>, __ATOMIC_ACQUIRE);
        if (!pv) {
            if (getImp(iOrdinal, &gpfn<iOrdinal>) != 0)
                return nullptr;
            pv = __atomic_load_n(&gpfn<iOrdinal>, __ATOMIC_ACQUIRE);
        }
        return reinterpret_cast<F>(pv);
    }

    // The wrappers.

    static int soclose(int iSocket)
    {
        PFNSOCKETCALL pfn = entry<kOrdSoclose, PFNSOCKETCALL>();
        // The -1 for a missing entry looks like a failure of the stack itself; stackError() then
        // tells the two apart, as long as it is asked before other stack calls.
        return pfn ? pfn(iSocket) : -1;
    }
    static int sockErrno()
    {
        PFNSOCKERRNO pfn = entry<kOrdSockErrno, PFNSOCKERRNO>();
        // The fallback is the plain errno, which getImp() has just set to ENOSYS. It is not in the
        // 10000-based form that the stack's own values have.
        return pfn ? pfn() : errno;
    }
    static void setErrno(int iErr)
    {
        // Without the entry the call does nothing to the stack's error, but the failed binding has
        // set errno to ENOSYS.
        if (PFNSETERRNO pfn = entry<kOrdSetErrno, PFNSETERRNO>())
            pfn(iErr);
    }
    static int addSocketToList(int iSocket)
    {
        PFNSOCKETCALL pfn = entry<kOrdAddSocket, PFNSOCKETCALL>();
        // Zero means failure to the callers, so a missing entry is reported in the same way as a
        // refusal by the stack.
        return pfn ? pfn(iSocket) : 0;
    }
    static int removeSocketFromList(int iSocket)
    {
        PFNSOCKETCALL pfn = entry<kOrdRemoveSocket, PFNSOCKETCALL>();
        return pfn ? pfn(iSocket) : 0;
    }

    // The negated errno of the failure the stack just reported; ENOSYS
    // when the stack cannot be reached.
    static int stackError()
    {
        // The entry is fetched here and not through sockErrno(), because that one's fallback is a
        // plain errno: errnoOfStackError() would find it below 10001 and make it 88. A stack error
        // of 10009 gives -9.
        PFNSOCKERRNO pfn = entry<kOrdSockErrno, PFNSOCKERRNO>();
        return pfn ? -errnoOfStackError(pfn()) : -ENOSYS;
    }

    // The list.

    static void insert(__libc_SocketHandle *pSH)
    {
        _smutex_request(&gsmtxSockets);
        // A new handle goes in at the head, so it has no predecessor, and the old head, if there
        // is one, has to point back to it.
        pSH->pPrev = nullptr;
        pSH->pNext = gpSocketsHead;
        if (gpSocketsHead)
            gpSocketsHead->pPrev = pSH;
        gpSocketsHead = pSH;
        _smutex_release(&gsmtxSockets);
    }
    static void remove(__libc_SocketHandle *pSH)
    {
        _smutex_request(&gsmtxSockets);
        if (pSH->pNext)
            pSH->pNext->pPrev = pSH->pPrev;
        // Without a predecessor the handle is either the head or not on the list. The comparison
        // with the head tells which, so that removing an unlinked handle does not replace the head
        // with its NULL pNext.
        if (pSH->pPrev)
            pSH->pPrev->pNext = pSH->pNext;
        else if (gpSocketsHead == pSH)
            gpSocketsHead = pSH->pNext;
        // Clearing both links makes a second remove() of the same handle change nothing.
        pSH->pNext = pSH->pPrev = nullptr;
        _smutex_release(&gsmtxSockets);
    }

    // The cast needs the descriptor's common part to be the first member of the socket handle.
    // allocFHEx() asks the descriptor table for sizeof(__libc_SocketHandle) bytes, so there is
    // room for the socket fields behind it.
    static __libc_SocketHandle *of(__LIBC_PFH pFH) { return reinterpret_cast<__libc_SocketHandle *>(pFH); }

    // One more reference of this process to a socket that exists; the
    // first one puts the socket on the process's list in the stack.
    static void reference(int iSocket, const char *pszFunction)
    {
        // The upper 16 bits of a positive result count this process's references, and the whole
        // value is zero only when no process has one. 0x00010002 is thus a first reference here to
        // a socket already held elsewhere, and 0x00020003 is a second one, which needs no call to
        // the stack.
        int rc = __libc_spmSocketRef(iSocket);
        if (rc < 1) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFunction,
                          "rc > 0: __libc_spmSocketRef(%d) -> rc=%d\n", iSocket, rc);
        } else if ((rc >> 16) == 1 && !addSocketToList(iSocket)) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFunction, "addsockettolist(%d) failed\n", iSocket);
        }
    }

    // Allocation.

    static int allocFHEx(int fh, int iSocket, unsigned fFlags, int fNew, int *pfh, __libc_SocketHandle **ppFHSocket)
    {
        const char *pszFn = Stack::kNames.pszAllocFHEx;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d iSocket=%d fFlags=%#x fNew=%d\n", fh, iSocket,
                                       fFlags, fNew);
        __LIBC_PFH pFH;
        int fhNew;
        // On failure nothing has been counted or listed yet, so the socket is still the caller's
        // to close.
        if (int rc = __libc_FHAllocate(fh, fFlags, sizeof(__libc_SocketHandle), &Stack::gSocketOps, &pFH, &fhNew);
            rc != 0) {
            __libc_LogErrorLeave(uTS, nullptr, kGroup, pszFn, __FILE__, __LINE__, "ret %d\n", rc);
            return rc;
        }
        __libc_SocketHandle *pSH = of(pFH);
        pSH->iSocket = iSocket;
        insert(pSH);
        // A socket just created is registered as new, while an existing one gains a reference. If
        // either step fails it is only logged, and the descriptor is still returned with 0.
        if (fNew) {
            if (int rc = __libc_spmSocketNew(iSocket); rc != 0)
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "!rc: __libc_spmSocketNew(%d) -> rc=%d\n",
                              iSocket, rc);
        } else {
            reference(iSocket, pszFn);
        }
        // Both results are optional. fhNew is the number the table really gave, which is what a
        // caller that passed -1 for fh needs.
        if (pfh)
            *pfh = fhNew;
        if (ppFHSocket)
            *ppFHSocket = pSH;
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret 0 fh=%d pSH=%p\n", fhNew, pSH);
        return 0;
    }

    static __libc_SocketHandle *allocFH(int iSocket, int *pfh)
    {
        __libc_SocketHandle *pSH;
        // The -1 names no particular descriptor and the 1 marks the socket as new. The error code
        // is dropped: the caller sees only NULL.
        return allocFHEx(-1, iSocket, __LIBC_SOCKET_FLAGS, 1, pfh, &pSH) == 0 ? pSH : nullptr;
    }

    // The operations.

    static int close(__LIBC_PFH pFH, int fh)
    {
        const char *pszFn = Stack::kNames.pszClose;
        __libc_SocketHandle *pSH = of(pFH);
        const int iSocket = pSH->iSocket;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d iSocket=%d\n", fh, iSocket);
        // The reference is given up first, because the remaining count decides the rest: zero
        // means the last one in the system, a nonzero upper half means that this process has more,
        // and a zero upper half with a nonzero lower half means that only other processes do.
        int rc = __libc_spmSocketDeref(iSocket);
        if (rc < 0) {
            // The socket is unknown or is no socket, so there is nothing left to track and the
            // handle is unlinked. The error is still returned.
            if (rc == -EBADF || rc == -ENOTSOCK)
                remove(pSH);
        } else if (rc == 0) {
            // Nobody else holds the socket, so it is really closed. The handle is unlinked only
            // once that has worked or the stack says the socket no longer exists.
            if (soclose(iSocket) == 0) {
                remove(pSH);
            } else {
                rc = stackError();
                if (rc == -EBADF || rc == -ENOTSOCK) {
                    remove(pSH);
                } else if (rc != -EALREADY) {
                    __LIBC_ASSERTM(kGroup, !"soclose", "undocument errno from soclose() rc=%d\n", rc);
                    // The socket is still open and its handle stays on the list, so the reference
                    // given up above is taken again to keep the count in step with the list.
                    __libc_spmSocketRef(iSocket);
                }
            }
        } else if ((rc >> 16) != 0) {
            // Another descriptor of this process still uses the socket, for example after a
            // duplicate, so only this handle goes. The positive count must not reach the caller,
            // hence the 0.
            remove(pSH);
            rc = 0;
        } else {
            // Other processes keep the socket open, so it is only taken off this process's list in
            // the stack, not closed. The stack's error is saved and zeroed first, so that the
            // value in the assertion belongs to this call, and it is put back afterwards.
            const int iSaved = sockErrno();
            setErrno(0);
            rc = 0;
            if (!removeSocketFromList(iSocket)) {
                __LIBC_ASSERTM(kGroup, !"removesocketfromlist", "removesocketfromlist(%d) -> false! sock_errno()->%d\n",
                               iSocket, sockErrno());
                rc = -EBADF;
            }
            setErrno(iSaved);
            // The handle is unlinked even when the stack refused, since this process's last
            // reference is already gone.
            remove(pSH);
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d\n", rc);
        return rc;
    }

    template <int iOrdinal, typename F, typename Buf>
    static int transfer(__LIBC_PFH pFH, int fh, Buf pvBuf, size_t cb, size_t *pcb, const char *pszFn)
    {
        // Shared by read() and write(), which differ only in the ordinal, the function type and
        // whether the buffer is const.
        const int iSocket = of(pFH)->iSocket;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d iSocket=%d cb=%zu\n", fh, iSocket, cb);
        *pcb = 0;
        int rc;
        if (F pfn = entry<iOrdinal, F>()) {
            // The stack takes an int, so a larger size is cut to 0x7FFFFFFF: 0xC0000000 would
            // otherwise arrive as a negative length. The caller learns the shorter amount from
            // *pcb.
            int cbDone = pfn(iSocket, pvBuf, cb > 0x7FFFFFFF ? 0x7FFFFFFF : int(cb), 0);
            if (cbDone >= 0) {
                *pcb = size_t(cbDone);
                rc = 0;
            } else {
                // Asked right after the failed call, before another call to the stack can replace
                // its error.
                rc = stackError();
            }
        } else {
            rc = -ENOSYS;
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d cb=%zu\n", rc, *pcb);
        return rc;
    }
    static int read(__LIBC_PFH pFH, int fh, void *pvBuf, size_t cbRead, size_t *pcbRead)
    {
        return transfer<kOrdRecv, PFNRECV>(pFH, fh, pvBuf, cbRead, pcbRead, Stack::kNames.pszRead);
    }
    static int write(__LIBC_PFH pFH, int fh, const void *pvBuf, size_t cbWrite, size_t *pcbWritten)
    {
        return transfer<kOrdSend, PFNSEND>(pFH, fh, pvBuf, cbWrite, pcbWritten, Stack::kNames.pszWrite);
    }

    static int duplicate(__LIBC_PFH pFH, int fh, int *pfhNew)
    {
        const char *pszFn = Stack::kNames.pszDuplicate;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d *pfhNew=%d\n", fh, *pfhNew);
        __libc_SocketHandle *pNew;
        // *pfhNew is both the descriptor wanted and the place for the one obtained. The 0 for fNew
        // makes this a further reference to the same socket, so the socket is closed only after
        // both descriptors are.
        int rc = allocFHEx(*pfhNew, of(pFH)->iSocket, __LIBC_SOCKET_FLAGS, 0, pfhNew, &pNew);
        if (rc == 0) {
            // Replaces the flags given at allocation with the source's, O_NONBLOCK included,
            // because the blocking mode belongs to the shared socket. The no-inherit bits are
            // dropped: they belong to one descriptor and are not carried over to a duplicate.
            pNew->core.fFlags = pFH->fFlags & ~kNoInheritMask;
            pNew->core.iLookAhead = pFH->iLookAhead;
            pNew->core.Inode = pFH->Inode;
            pNew->core.Dev = pFH->Dev;
            pNew->core.pFsInfo = pFH->pFsInfo;
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d fhNew=%d\n", rc, *pfhNew);
        return rc;
    }

    // Tells the stack the socket's blocking mode: 0, or the negated errno.
    static int setNonBlocking(int iSocket, int fOn)
    {
        // Callers pass the masked O_NONBLOCK bit or a truth value; the stack gets exactly 1 or 0.
        int iValue = fOn ? 1 : 0;
        int rc;
        if constexpr (Stack::kf44) {
            PFNIOCTL4 pfn = entry<kOrdIoctlLen, PFNIOCTL4>();
            if (!pfn)
                return -ENOSYS;
            rc = pfn(iSocket, kFionbio44, &iValue, sizeof(iValue));
        } else {
            PFNIOCTL4 pfn = entry<kOrdIoctl, PFNIOCTL4>();
            if (!pfn)
                return -ENOSYS;
            // The 4.3 stack takes the request as its low 16 bits and has the length in its
            // ordinary control call, where the 4.4 stack uses the full number and a separate
            // entry.
            rc = pfn(iSocket, kFionbioLow, &iValue, sizeof(iValue));
        }
        return rc == 0 ? 0 : stackError();
    }

    static int fileControl(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc)
    {
        const char *pszFn = Stack::kNames.pszFileControl;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d iRequest=%#x iArg=%#x\n", fh, iRequest, iArg);
        int rc;
        // These requests concern only the descriptor table, so the stack is not asked.
        if (iRequest >= kRequestGetFd && iRequest <= kRequestGetFl) {
            rc = __libc_Back_ioFileControlStandard(pFH, fh, iRequest, iArg, prc);
        } else if (iRequest == kRequestSetFl) {
            // The exclusive or leaves the O_NONBLOCK bit set only if the new and the current flags
            // differ in it. With no difference the stack is not called and only the descriptor's
            // flags are updated.
            const bool fChange = ((unsigned(iArg) ^ pFH->fFlags) & O_NONBLOCK) != 0;
            const int iSocket = of(pFH)->iSocket;
            // The stack goes first: if it refuses, the descriptor's flags are untouched and still
            // describe the socket's real mode.
            rc = fChange ? setNonBlocking(iSocket, iArg & O_NONBLOCK) : 0;
            if (rc == 0) {
                rc = __libc_Back_ioFileControlStandard(pFH, fh, iRequest, iArg, prc);
                // The stack has switched but the flags could not be stored, so the former mode is
                // restored. As the bit was known to differ, the former mode is the opposite of
                // iArg's.
                if (rc != 0 && fChange)
                    setNonBlocking(iSocket, !(iArg & O_NONBLOCK));
            } else {
                *prc = -1;
            }
        } else {
            *prc = -1;
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "Invalid or unsupported request %#x %#x\n",
                          iRequest, iArg);
            rc = -EINVAL;
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d *prc=%d\n", rc, *prc);
        return rc;
    }

    // The stack's control call for a request; -ENOSYS for a request the
    // 4.3 stack does not know or a stack that cannot be reached, else the
    // stack's result.
    static int stackIoctl(int iSocket, unsigned long ulIOControl, char *pchArg, bool *pfBound)
    {
        // *pfBound separates a request that was not sent from one that the stack itself answered
        // with -1. In the first case ioControl() supplies -ENOSYS and does not ask for the stack's
        // error, which would be an old one.
        const unsigned uLow = ulIOControl & 0xFFFF;
        *pfBound = true;
        if constexpr (Stack::kf44) {
            for (const IoctlWithLength &r : kaIoctls44) {
                // Compared by the low half, so 0x6E2C with whatever upper bits goes out as
                // 0x40016E2C with a length of 16.
                if (r.uLow == uLow) {
                    PFNIOCTL4 pfn = entry<kOrdIoctlLen, PFNIOCTL4>();
                    if (!pfn)
                        return *pfBound = false, -1;
                    return pfn(iSocket, r.ulRequest, pchArg, r.cb);
                }
            }
            PFNIOCTL3 pfn = entry<kOrdIoctl, PFNIOCTL3>();
            if (!pfn)
                return *pfBound = false, -1;
            // The blocking-mode request is widened to its full number, so the short form works
            // here too; other requests pass unchanged.
            return pfn(iSocket, uLow == kFionbioLow ? kFionbio44 : ulIOControl, pchArg);
        } else {
            // A length of 0 marks a request the 4.3 stack does not know, so it is turned down here
            // without a call.
            const unsigned cb = ioctlLength43(uLow);
            if (!cb)
                return *pfBound = false, -1;
            PFNIOCTL4 pfn = entry<kOrdIoctl, PFNIOCTL4>();
            if (!pfn)
                return *pfBound = false, -1;
            return pfn(iSocket, ulIOControl, pchArg, cb);
        }
    }

    static int ioControl(__LIBC_PFH pFH, int fh, unsigned long ulIOControl, char *pchArg, int *prc)
    {
        const char *pszFn = Stack::kNames.pszIOControl;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "fh=%d ulIOControl=%#lx pchArg=%p\n", fh, ulIOControl,
                                       pchArg);
        bool fBound;
        int rcStack = stackIoctl(of(pFH)->iSocket, ulIOControl, pchArg, &fBound);
        int rc;
        if (!fBound) {
            *prc = -1;
            rc = -ENOSYS;
        } else if (rcStack >= 0) {
            rc = 0;
            // The stack's mode has changed, so O_NONBLOCK in the descriptor's flags has to follow.
            // fileControl() compares against that flag and would otherwise skip a needed change or
            // make a needless one.
            if ((ulIOControl & 0xFFFF) == kFionbioLow && rcStack == 0) {
                const int fOn = *reinterpret_cast<int *>(pchArg);
                rc = __libc_FHSetFlags(pFH, fh, fOn ? pFH->fFlags | O_NONBLOCK : pFH->fFlags & ~unsigned(O_NONBLOCK));
            }
            *prc = rc ? -1 : rcStack;
        } else {
            *prc = rcStack;
            // *prc keeps the stack's own result while the return value carries the translated
            // error.
            rc = stackError();
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d *prc=%d\n", rc, *prc);
        return rc;
    }

    // select.

    // The socket handle of a descriptor of a caller's set, or NULL after
    // setting errno and the stack's error as a bad descriptor.
    static __libc_SocketHandle *socketOf(int fd)
    {
        __LIBC_PFH pFH = __libc_FH(fd);
        if (!pFH) {
            errno = EBADF;
            setErrno(kSocErrBadf);
            return nullptr;
        }
        // The descriptor is open but of another kind, so treating it as a socket handle in of()
        // would read fields it does not have.
        if ((pFH->fFlags & __LIBC_FH_TYPEMASK) != F_SOCKET) {
            errno = ENOTSOCK;
            setErrno(kSocErrNotSock);
            return nullptr;
        }
        return of(pFH);
    }

    static int bsdselect(int nfds, void *readfds, void *writefds, void *exceptfds, void *tv)
    {
        const char *pszFn = Stack::kNames.pszBsdSelect;
        unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFn, "nfds=%d readfds=%p writefds=%p exceptfds=%p tv=%p\n",
                                       nfds, readfds, writefds, exceptfds, tv);
        // The order read, write, except is relied on by apszSets, by apvNative and by the
        // arguments of the stack's select.
        unsigned *const apauSets[3] = {static_cast<unsigned *>(readfds), static_cast<unsigned *>(writefds),
                                       static_cast<unsigned *>(exceptfds)};
        static const char *const apszSets[3] = {"read ", "write", "excpt"};
        const bool fAnySet = readfds || writefds || exceptfds;

        // Size the native sets.
        int cFDs = 0;
        size_t cb;
        if constexpr (Stack::kf44) {
            int cMost = 0;
            for (unsigned *pau : apauSets) {
                if (!pau)
                    continue;
                // The 4.4 sets are lists of socket numbers, so their size depends on how many
                // descriptors are set, not on how large they are. The fullest of the three sets
                // decides, and one size serves all.
                int c = 0;
                for (int fd = 0; fd < nfds; fd++)
                    c += isSet(pau, fd);
                if (c > cMost)
                    cMost = c;
            }
            cFDs = fAnySet ? cMost + 1 : 0;
            // One count word and then one word per socket: 100 descriptors need 404 bytes. Below
            // 64 sockets the minimum of 260 applies.
            cb = 4 + 4 * size_t(cMost);
            if (cb < 260)
                cb = 260;
        } else {
            // The 4.3 sets are bit maps indexed by socket number, so the largest number decides
            // the size. Bad descriptors are passed over here; the conversion below is where they
            // fail the call.
            int iLargest = -1;
            for (unsigned *pau : apauSets) {
                if (!pau)
                    continue;
                for (int fd = 0; fd < nfds; fd++)
                    if (isSet(pau, fd))
                        if (__libc_SocketHandle *pSH = socketOf(fd); pSH && pSH->iSocket > iLargest)
                            iLargest = pSH->iSocket;
            }
            cFDs = iLargest + 1;
            // Bytes needed for bits 0 to iLargest. With 2100 as the largest socket this is 2108 /
            // 8 = 263, which the rounding below makes 264, because the set is accessed in 32-bit
            // words. With no socket it is 0 and the minimum applies.
            cb = size_t(iLargest + 8) / 8;
            if (cb < 256)
                cb = 256;
            cb = (cb + 3) & ~size_t(3);
        }

        // Convert.
        void *apvNative[3] = {};
        for (int i = 0; i < 3; i++) {
            unsigned *pau = apauSets[i];
            if (!pau)
                continue;
            apvNative[i] = __builtin_alloca_with_align(cb, 128);
            // Zero is the empty set in both forms: a count of 0, or no bit set. A set the caller
            // did not give stays NULL for the stack as well.
            memset(apvNative[i], 0, cb);
            for (int fd = 0; fd < nfds; fd++) {
                if (!isSet(pau, fd))
                    continue;
                __libc_SocketHandle *pSH = socketOf(fd);
                // One bad descriptor fails the whole call before any waiting, with the caller's
                // sets unchanged. socketOf() has already set errno and the stack's error.
                if (!pSH) {
                    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "Invalid handle %d specified (%s).\n", fd,
                                  apszSets[i]);
                    __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret -1 errno=%d\n", errno);
                    return -1;
                }
                if constexpr (Stack::kf44) {
                    os2_socket_list *pList = static_cast<os2_socket_list *>(apvNative[i]);
                    pList->socket[pList->count++] = pSH->iSocket;
                } else {
                    // The bit is that of the socket number, not of the descriptor: descriptor 5 on
                    // socket 70 sets bit 6 of word 2.
                    static_cast<unsigned *>(apvNative[i])[unsigned(pSH->iSocket) / 32] |= 1U
                                                                                         << (unsigned(pSH->iSocket) % 32);
                }
            }
        }

        // Wait.
        __LIBC_PTHREAD pThrd = __libc_threadCurrent();
        // Cleared before the wait so that a nonzero value afterwards can only come from a signal
        // during it.
        if (pThrd)
            pThrd->ulSigLastTS = 0;
        int rc;
        if (PFNSELECT pfn = entry<kOrdSelect, PFNSELECT>()) {
            rc = pfn(cFDs, apvNative[0], apvNative[1], apvNative[2], tv);
            // The stack's own error is left as it is for callers that read it there; errno gets
            // the translated value.
            if (rc < 0)
                errno = errnoOfStackError(sockErrno());
        } else {
            // getImp() has already set errno to ENOSYS.
            rc = -1;
        }
        if (rc == 0) {
            // The stack returned 0, as it does for a timeout, but a signal was noted during the
            // wait. The call then counts as interrupted, in errno and in the stack's error, and
            // the caller's sets are left alone.
            if (pThrd && pThrd->ulSigLastTS) {
                errno = EINTR;
                setErrno(kSocErrIntr);
                rc = -1;
            } else if (nfds > 0) {
                // Timed out, so no descriptor is ready. The length is rounded up to whole bytes:
                // an nfds of 10 clears 17 / 8 = 2 bytes.
                for (unsigned *pau : apauSets)
                    if (pau)
                        memset(pau, 0, (size_t(nfds) + 7) / 8);
            }
        } else if (rc > 0) {
            for (int i = 0; i < 3; i++) {
                unsigned *pau = apauSets[i];
                if (!pau)
                    continue;
                // The result is made by clearing bits in the caller's own set: a bit stays only if
                // its socket is still in the native set after the wait. Two descriptors of one
                // socket therefore both stay set.
                for (int fd = 0; fd < nfds; fd++) {
                    if (!isSet(pau, fd))
                        continue;
                    __libc_SocketHandle *pSH = socketOf(fd);
                    if (pSH && !inNative(apvNative[i], pSH->iSocket))
                        clearBit(pau, fd);
                }
            }
        }
        __libc_LogLeave(uTS, nullptr, kGroup, pszFn, "ret %d\n", rc);
        return rc;
    }

    static bool inNative(const void *pvNative, int iSocket)
    {
        if constexpr (Stack::kf44) {
            const os2_socket_list *pList = static_cast<const os2_socket_list *>(pvNative);
            // The list has no order to search by, so it is scanned as far as the count the stack
            // left in it.
            for (unsigned i = 0; i < pList->count; i++)
                if (pList->socket[i] == iSocket)
                    return true;
            return false;
        } else {
            return isSet(static_cast<const unsigned *>(pvNative), iSocket);
        }
    }

    static int select(int cFHs, void *pRead, void *pWrite, void *pExcept, void *tv, int *prc)
    {
        // The operations table wants the error as a negative return value, so errno is used only
        // to carry it out of bsdselect() and then gets its former value back.
        const int iSaved = errno;
        const int rc = bsdselect(cFHs, pRead, pWrite, pExcept, tv);
        const int iErr = errno;
        *prc = rc;
        errno = iSaved;
        return rc >= 0 ? 0 : -iErr;
    }

    static int forkChild(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation)
    {
        // The child has the parent's descriptors and list, but the shared counts know nothing of
        // the new process yet. Each descriptor adds one reference, and the first for a socket also
        // enters it on the child's list in the stack. A failure is logged and does not stop the
        // fork.
        reference(of(pFH)->iSocket, Stack::kNames.pszForkChild);
        return 0;
    }

    // Process end: this process's references go; the last one in the
    // system closes the socket.
    static void cleanup()
    {
        const char *pszFn = Stack::kNames.pszCleanup;
        // Handles stay linked, and a socket with several descriptors comes up once for each. With
        // two of them, the first pass leaves a nonzero upper half and does nothing more; the
        // second one closes the socket or takes it off the process's list.
        for (__libc_SocketHandle *pSH = gpSocketsHead; pSH; pSH = pSH->pNext) {
            const int iSocket = pSH->iSocket;
            int rc = __libc_spmSocketDeref(iSocket);
            if (rc < 0) {
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn, "rc >= 0: __libc_spmSocketDeref(%d) -> rc=%d\n",
                              iSocket, rc);
                // With no usable count the socket is treated as unshared and goes on to be closed.
                rc = 0;
            }
            if (rc == 0) {
                if (int rcClose = soclose(iSocket); rcClose != 0)
                    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, pszFn,
                                  "!rc: soclose(%d) -> rc=%d sock_errno()->%d\n", iSocket, rcClose, sockErrno());
            } else if ((rc >> 16) == 0) {
                // Other processes still hold the socket. The stack's error is zeroed so that the
                // value in the assertion comes from the removal; unlike in close(), it is not
                // restored, since the process is ending.
                setErrno(0);
                if (int rcRemove = removeSocketFromList(iSocket); rcRemove == 0)
                    __LIBC_ASSERTM(kGroup, rcRemove == 1, "removesocketfromlist(%d) -> rc=%d sock_errno()->%d\n",
                                   iSocket, rcRemove, sockErrno());
            }
        }
    }
};

}  // namespace corvx0::tcpip

// The exported names of a layer over Layer<Stack>, and its operations
// table and start-up entry.
#define CORVX0_TCPIP_LAYER(v, Stack, key)                                                                          \
    using Layer##v = corvx0::tcpip::Layer<Stack>;                                                                  \
    extern "C" {                                                                                                   \
    __LIBC_PSOCKETHANDLE __libc_TcpipAllocFH##v(int iSocket, int *pfh) { return Layer##v::allocFH(iSocket, pfh); } \
    int __libc_TcpipAllocFHEx##v(int fh, int iSocket, unsigned fFlags, int fNew, int *pfh,                         \
                                 __LIBC_PSOCKETHANDLE *ppFHSocket)                                                 \
    {                                                                                                              \
        return Layer##v::allocFHEx(fh, iSocket, fFlags, fNew, pfh, ppFHSocket);                                    \
    }                                                                                                              \
    int __libc_Tcpipbsdselect##v(int nfds, void *readfds, void *writefds, void *exceptfds, void *tv)              \
    {                                                                                                              \
        return Layer##v::bsdselect(nfds, readfds, writefds, exceptfds, tv);                                        \
    }                                                                                                              \
    int __libc_tcpipops_Close##v(__LIBC_PFH pFH, int fh) { return Layer##v::close(pFH, fh); }                      \
    int __libc_tcpipops_Read##v(__LIBC_PFH pFH, int fh, void *pvBuf, size_t cbRead, size_t *pcbRead)              \
    {                                                                                                              \
        return Layer##v::read(pFH, fh, pvBuf, cbRead, pcbRead);                                                    \
    }                                                                                                              \
    int __libc_tcpipops_Write##v(__LIBC_PFH pFH, int fh, const void *pvBuf, size_t cbWrite, size_t *pcbWritten)   \
    {                                                                                                              \
        return Layer##v::write(pFH, fh, pvBuf, cbWrite, pcbWritten);                                               \
    }                                                                                                              \
    int __libc_tcpipops_Duplicate##v(__LIBC_PFH pFH, int fh, int *pfhNew)                                          \
    {                                                                                                              \
        return Layer##v::duplicate(pFH, fh, pfhNew);                                                               \
    }                                                                                                              \
    int __libc_tcpipops_FileControl##v(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc)                   \
    {                                                                                                              \
        return Layer##v::fileControl(pFH, fh, iRequest, iArg, prc);                                                \
    }                                                                                                              \
    int __libc_tcpipops_IOControl##v(__LIBC_PFH pFH, int fh, unsigned long ulIOControl, char *pchArg, int *prc)   \
    {                                                                                                              \
        return Layer##v::ioControl(pFH, fh, ulIOControl, pchArg, prc);                                             \
    }                                                                                                              \
    int __libc_tcpipops_Select##v(int cFHs, void *pRead, void *pWrite, void *pExcept, void *tv, int *prc)         \
    {                                                                                                              \
        return Layer##v::select(cFHs, pRead, pWrite, pExcept, tv, prc);                                            \
    }                                                                                                              \
    int __libc_tcpipops_ForkChild##v(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation)                  \
    {                                                                                                              \
        return Layer##v::forkChild(pFH, fh, pForkHandle, enmOperation);                                            \
    }                                                                                                              \
    int __libc_tcpipget_imp##v(int iOrdinal, void **ppfn) { return Layer##v::getImp(iOrdinal, ppfn); }             \
    int __libc_tcpipimp_soclose##v(int iSocket) { return Layer##v::soclose(iSocket); }                             \
    int __libc_tcpipimp_sock_errno##v(void) { return Layer##v::sockErrno(); }                                      \
    void __libc_tcpipimp_set_errno##v(int iErr) { Layer##v::setErrno(iErr); }                                      \
    int __libc_tcpipimp_addsockettolist##v(int iSocket) { return Layer##v::addSocketToList(iSocket); }             \
    int __libc_tcpipimp_removesocketfromlist##v(int iSocket) { return Layer##v::removeSocketFromList(iSocket); }   \
    void __libc_tcpipCleanup##v(void) { Layer##v::cleanup(); }                                                     \
    }                                                                                                              \
    const __libc_FileHandleOperations Stack::gSocketOps = {                                                        \
        Stack::kType,                     __libc_tcpipops_Close##v,       __libc_tcpipops_Read##v,                 \
        __libc_tcpipops_Write##v,         __libc_tcpipops_Duplicate##v,   __libc_tcpipops_FileControl##v,          \
        __libc_tcpipops_IOControl##v,     __libc_tcpipops_Select##v,      nullptr,                                 \
        __libc_tcpipops_ForkChild##v,                                                                              \
    };                                                                                                             \
    namespace {                                                                                                    \
    void tcpipInit()                                                                                               \
    {                                                                                                              \
        __libc_spmRegTerm(__libc_tcpipCleanup##v);                                                                 \
    }                                                                                                              \
    __LIBC_CRTINIT1(key, tcpipInit);                                                                               \
    }
