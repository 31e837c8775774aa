/* The TCP/IP stacks: TCPIP32 (the 4.4 interface) and SO32DLL (the 4.3
   interface), the entry points of their ordinal tables (<os2/ordinals.h>).

   Socket numbers are system-wide: 1 to 32767, handed out by the machine
   instance, the same number in every process that uses the socket. A
   process that uses a number it holds no socket for (one it inherited,
   one its parent held when it forked, one given to addsockettolist) takes
   the socket from a process that holds it. soclose ends the socket for
   every process; removesocketfromlist lets only the calling process go.

   Failing calls return -1 (removesocketfromlist and addsockettolist 0)
   and leave the calling thread's socket error, read with sock_errno:
   SOCEBASE + the system's errno number (SOCEINTR 10004 for a call that an
   asynchronous event for the thread ended, after the thread's handler ran).
   Each stack keeps its own socket error per thread.

   The two stacks differ in their address records (the 4.4 one starts with
   a length byte and a family byte, the 4.3 one with a 16-bit family), in
   the control request (the 4.3 ioctl takes a length) and in the sets of
   select (counted lists on 4.4, bit masks by socket number on 4.3). */
#ifndef OS2_TCPIP_H
#define OS2_TCPIP_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#define OS2_MAX_SOCKET      32767

/* Socket errors: SOCEBASE + errno. */
#define SOCEBASE            10000
#define SOCEPERM            (SOCEBASE + 1)
#define SOCEINTR            (SOCEBASE + 4)
#define SOCEBADF            (SOCEBASE + 9)
#define SOCEACCES           (SOCEBASE + 13)
#define SOCEFAULT           (SOCEBASE + 14)
#define SOCEINVAL           (SOCEBASE + 22)
#define SOCEMFILE           (SOCEBASE + 24)
#define SOCEPIPE            (SOCEBASE + 32)
#define SOCEWOULDBLOCK      (SOCEBASE + 35)
#define SOCEINPROGRESS      (SOCEBASE + 36)
#define SOCEALREADY         (SOCEBASE + 37)
#define SOCENOTSOCK         (SOCEBASE + 38)
#define SOCEDESTADDRREQ     (SOCEBASE + 39)
#define SOCEMSGSIZE         (SOCEBASE + 40)
#define SOCEPROTOTYPE       (SOCEBASE + 41)
#define SOCENOPROTOOPT      (SOCEBASE + 42)
#define SOCEPROTONOSUPPORT  (SOCEBASE + 43)
#define SOCESOCKTNOSUPPORT  (SOCEBASE + 44)
#define SOCEOPNOTSUPP       (SOCEBASE + 45)
#define SOCEAFNOSUPPORT     (SOCEBASE + 47)
#define SOCEADDRINUSE       (SOCEBASE + 48)
#define SOCEADDRNOTAVAIL    (SOCEBASE + 49)
#define SOCENETUNREACH      (SOCEBASE + 51)
#define SOCECONNABORTED     (SOCEBASE + 53)
#define SOCECONNRESET       (SOCEBASE + 54)
#define SOCENOBUFS          (SOCEBASE + 55)
#define SOCEISCONN          (SOCEBASE + 56)
#define SOCENOTCONN         (SOCEBASE + 57)
#define SOCESHUTDOWN        (SOCEBASE + 58)
#define SOCETIMEDOUT        (SOCEBASE + 60)
#define SOCECONNREFUSED     (SOCEBASE + 61)
#define SOCEHOSTUNREACH     (SOCEBASE + 65)
#define SOCENOSYS           (SOCEBASE + 78)

/* Families, types, shutdown directions. */
#define OS2_AF_LOCAL        1       /* names are strings, one space of them per instance */
#define OS2_AF_INET         2
#define OS2_SOCK_STREAM     1
#define OS2_SOCK_DGRAM      2
#define OS2_SOCK_SEQPACKET  5
#define OS2_SHUT_RD         0
#define OS2_SHUT_WR         1
#define OS2_SHUT_RDWR       2

/* Control requests: both forms of each are understood. */
#define OS2_FIONBIO         0x8004667EUL
#define OS2_FIONBIO43       0x667EUL
#define OS2_FIONREAD        0x4004667FUL
#define OS2_FIONREAD43      0x667FUL

/* Address records of the 4.4 stack (a length byte, a family byte). */
struct os2_sockaddr_in44 {
    UCHAR  sin_len;
    UCHAR  sin_family;
    USHORT sin_port;            /* network order */
    ULONG  sin_addr;            /* network order */
    CHAR   sin_zero[8];
};
struct os2_sockaddr_un44 {
    UCHAR  sun_len;
    UCHAR  sun_family;
    CHAR   sun_path[108];
};
/* ... and of the 4.3 stack (a 16-bit family). */
struct os2_sockaddr_in43 {
    USHORT sin_family;
    USHORT sin_port;
    ULONG  sin_addr;
    CHAR   sin_zero[8];
};
struct os2_sockaddr_un43 {
    USHORT sun_family;
    CHAR   sun_path[108];
};

/* The time-out of select: NULL waits for ever. */
struct os2_timeval {
    LONG tv_sec;
    LONG tv_usec;
};

/* A socket set of the 4.4 select: count sockets follow; select leaves the
   ready ones (and their count) in place. */
struct os2_socket_list {
    USHORT count;
    USHORT reserved;
    LONG   socket[1];
};

/* A socket set of the 4.3 select: bit n of word n / 32 is socket n. */
#define OS2_SOCKET_SET_WORDS ((OS2_MAX_SOCKET + 32) / 32)

#define OS2_TCPIP_DECLARE(v)                                                                          \
    OS2API int APIENTRY os2Tcpip##v##_socket(int domain, int type, int protocol);                           \
    OS2API int APIENTRY os2Tcpip##v##_socketpair(int domain, int type, int protocol, int *sv);              \
    OS2API int APIENTRY os2Tcpip##v##_bind(int s, const void *name, int namelen);                           \
    OS2API int APIENTRY os2Tcpip##v##_listen(int s, int backlog);                                           \
    OS2API int APIENTRY os2Tcpip##v##_accept(int s, void *name, int *namelen);                              \
    OS2API int APIENTRY os2Tcpip##v##_connect(int s, const void *name, int namelen);                        \
    OS2API int APIENTRY os2Tcpip##v##_shutdown(int s, int how);                                             \
    OS2API int APIENTRY os2Tcpip##v##_getsockname(int s, void *name, int *namelen);                         \
    OS2API int APIENTRY os2Tcpip##v##_getpeername(int s, void *name, int *namelen);                         \
    OS2API int APIENTRY os2Tcpip##v##_recv(int s, void *buf, int len, int flags);                           \
    OS2API int APIENTRY os2Tcpip##v##_send(int s, const void *buf, int len, int flags);                     \
    OS2API int APIENTRY os2Tcpip##v##_soclose(int s);                                                       \
    OS2API int APIENTRY os2Tcpip##v##_sock_errno(void);                                                     \
    OS2API void APIENTRY os2Tcpip##v##_set_errno(int error);                                                \
    OS2API int APIENTRY os2Tcpip##v##_addsockettolist(int s);                                               \
    OS2API int APIENTRY os2Tcpip##v##_removesocketfromlist(int s);
OS2_TCPIP_DECLARE(44)
OS2_TCPIP_DECLARE(43)
#undef OS2_TCPIP_DECLARE

/* Control requests: FIONBIO (an int, non-zero for non-blocking mode, kept
   by the socket for every process) and FIONREAD (an int: the bytes ready to
   read); any other request fails with SOCEINVAL. */
OS2API int APIENTRY os2Tcpip44_ioctl(int s, ULONG request, void *data);
OS2API int APIENTRY os2Tcpip44_ioctl_len(int s, ULONG request, void *data, ULONG len);
OS2API int APIENTRY os2Tcpip43_ioctl(int s, ULONG request, void *data, ULONG len);

/* select. 4.4: each given set is an os2_socket_list whose own count rules
   (cFDs is not used to size them); 4.3: bit masks of cFDs bits. The result
   is the number of ready sockets counted once per set, 0 at the time-out,
   -1 on failure. */
OS2API int APIENTRY os2Tcpip44_select(int cFDs, struct os2_socket_list *read, struct os2_socket_list *write,
                                      struct os2_socket_list *except, struct os2_timeval *timeout);
OS2API int APIENTRY os2Tcpip43_select(int cFDs, ULONG *read, ULONG *write, ULONG *except,
                                      struct os2_timeval *timeout);

OS2_EXTERN_C_END

#endif
