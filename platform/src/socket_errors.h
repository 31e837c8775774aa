// The socket errors of the TCP/IP stacks: the system's errno numbers
// (SOCEBASE + errno is what sock_errno reports) for the host's.
#pragma once

#include <errno.h>

namespace os2 {

// The system's numbering of the errno values the stacks report.
struct SocketErrno {
    int host;
    int system;
};

constexpr SocketErrno kSocketErrnos[] = {
    {EPERM, 1},         {ENOENT, 2},           {ESRCH, 3},           {EINTR, 4},
    {EIO, 5},           {ENXIO, 6},            {E2BIG, 7},           {ENOEXEC, 8},
    {EBADF, 9},         {ECHILD, 10},          {EDEADLK, 11},        {ENOMEM, 12},
    {EACCES, 13},       {EFAULT, 14},          {ENOTBLK, 15},        {EBUSY, 16},
    {EEXIST, 17},       {EXDEV, 18},           {ENODEV, 19},         {ENOTDIR, 20},
    {EISDIR, 21},       {EINVAL, 22},          {ENFILE, 23},         {EMFILE, 24},
    {ENOTTY, 25},       {ETXTBSY, 26},         {EFBIG, 27},          {ENOSPC, 28},
    {ESPIPE, 29},       {EROFS, 30},           {EMLINK, 31},         {EPIPE, 32},
    {EDOM, 33},         {ERANGE, 34},          {EAGAIN, 35},         {EINPROGRESS, 36},
    {EALREADY, 37},     {ENOTSOCK, 38},        {EDESTADDRREQ, 39},   {EMSGSIZE, 40},
    {EPROTOTYPE, 41},   {ENOPROTOOPT, 42},     {EPROTONOSUPPORT, 43}, {ESOCKTNOSUPPORT, 44},
    {EOPNOTSUPP, 45},   {EPFNOSUPPORT, 46},    {EAFNOSUPPORT, 47},   {EADDRINUSE, 48},
    {EADDRNOTAVAIL, 49}, {ENETDOWN, 50},       {ENETUNREACH, 51},    {ENETRESET, 52},
    {ECONNABORTED, 53}, {ECONNRESET, 54},      {ENOBUFS, 55},        {EISCONN, 56},
    {ENOTCONN, 57},     {ESHUTDOWN, 58},       {ETOOMANYREFS, 59},   {ETIMEDOUT, 60},
    {ECONNREFUSED, 61}, {ELOOP, 62},           {ENAMETOOLONG, 63},   {EHOSTDOWN, 64},
    {EHOSTUNREACH, 65}, {ENOTEMPTY, 66},       {ENOLCK, 77},         {ENOSYS, 78},
    {EOVERFLOW, 84},    {EILSEQ, 86},
};

// Never 0: a host error the table does not know is an I/O error.
constexpr int socketErrnoFromHost(int host)
{
    for (const SocketErrno &e : kSocketErrnos)
        if (e.host == host)
            return e.system;
    return 5;
}

// The system's errno numbers the stacks themselves report.
constexpr int kSysEINTR = 4, kSysEBADF = 9, kSysEFAULT = 14, kSysEINVAL = 22, kSysEAGAIN = 35,
              kSysENOTSOCK = 38, kSysEOPNOTSUPP = 45, kSysEAFNOSUPPORT = 47, kSysENOBUFS = 55, kSysENOSYS = 78;

}  // namespace os2
