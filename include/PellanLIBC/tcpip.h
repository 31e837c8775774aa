/* Socket descriptors: sockets of the TCP/IP stacks TCPIP32 (the 4.4
   interface) and SO32DLL (4.3) as entries of the descriptor table. The
   socket library outside the library wraps the stack's sockets with the
   allocation calls and selects with the bsdselect calls. */
#ifndef _PELLANLIBC_TCPIP_H_
#define _PELLANLIBC_TCPIP_H_

#include <sys/cdefs.h>
#include <PellanLIBC/filehandles.h>

/* One socket descriptor, on its layer's list from allocation to close. */
typedef struct __libc_SocketHandle {
    __libc_FileHandle core;
    int iSocket;                            /* the stack's socket number */
    struct __libc_SocketHandle *pNext;
    struct __libc_SocketHandle *pPrev;      /* NULL for the head */
} __libc_SocketHandle, *__LIBC_PSOCKETHANDLE;

/* The flags of a new socket descriptor: F_SOCKET | O_RDWR. */
#define __LIBC_SOCKET_FLAGS 0x04000002U

__BEGIN_DECLS

#define __LIBC_TCPIP_DECLARE(v)                                                                                    \
    __LIBC_EXPORT __LIBC_PSOCKETHANDLE __libc_TcpipAllocFH##v(int iSocket, int *pfh);                            \
    __LIBC_EXPORT int __libc_TcpipAllocFHEx##v(int fh, int iSocket, unsigned fFlags, int fNew, int *pfh,          \
                                               __LIBC_PSOCKETHANDLE *ppFHSocket);                                 \
    __LIBC_EXPORT int __libc_Tcpipbsdselect##v(int nfds, void *readfds, void *writefds, void *exceptfds,          \
                                               void *tv);                                                        \
    int __libc_tcpipops_Close##v(__LIBC_PFH pFH, int fh);                                                         \
    int __libc_tcpipops_Read##v(__LIBC_PFH pFH, int fh, void *pvBuf, size_t cbRead, size_t *pcbRead);            \
    int __libc_tcpipops_Write##v(__LIBC_PFH pFH, int fh, const void *pvBuf, size_t cbWrite, size_t *pcbWritten); \
    int __libc_tcpipops_Duplicate##v(__LIBC_PFH pFH, int fh, int *pfhNew);                                        \
    int __libc_tcpipops_FileControl##v(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc);                 \
    int __libc_tcpipops_IOControl##v(__LIBC_PFH pFH, int fh, unsigned long ulIOControl, char *pchArg, int *prc); \
    int __libc_tcpipops_Select##v(int cFHs, void *pRead, void *pWrite, void *pExcept, void *tv, int *prc);       \
    int __libc_tcpipops_ForkChild##v(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation);                \
    int __libc_tcpipget_imp##v(int iOrdinal, void **ppfn);                                                        \
    int __libc_tcpipimp_soclose##v(int iSocket);                                                                  \
    int __libc_tcpipimp_sock_errno##v(void);                                                                      \
    void __libc_tcpipimp_set_errno##v(int iErr);                                                                  \
    int __libc_tcpipimp_addsockettolist##v(int iSocket);                                                          \
    int __libc_tcpipimp_removesocketfromlist##v(int iSocket);                                                     \
    void __libc_tcpipCleanup##v(void);
__LIBC_TCPIP_DECLARE(44)
__LIBC_TCPIP_DECLARE(43)
#undef __LIBC_TCPIP_DECLARE

__END_DECLS

#endif
