// The texts of the errno values, read-only with the code.
#include <errno.h>

namespace {

// Gives the message text of an errno value by using the value as the index into an array of string
// pointers. The array's length is defined beside it for range checks, and a compile-time check
// ties that length to ENOSYS, the highest value covered. Numbers without a meaning here share one
// placeholder text, so a lookup within the range yields a string and not a null pointer. It is all
// constant data and needs no set-up or locking.
constexpr char kUnused[] = "unused error number";

}  // namespace

extern "C" {

// The position is the errno value, so the order of the lines is the whole mapping: entry 2 is the
// text of ENOENT, entry 35 that of EAGAIN. The names at the right are comments the compiler
// doesn't check. Entry 0 is there so that value 1 lands on the second line. The ten placeholders
// hold 67 to 76 open; without them ENOLCK's text would sit at 67 instead of 77. To give a number
// in that gap a text, replace its placeholder and don't insert a line.
const char *const sys_errlist[] = {
    "Error 0",
    "Operation not permitted",                          // EPERM
    "No such file or directory",                        // ENOENT
    "No such process",                                  // ESRCH
    "Interrupted system call",                          // EINTR
    "I/O error",                                        // EIO
    "No such device or address",                        // ENXIO
    "Arguments or environment too big",                 // E2BIG
    "Invalid executable file format",                   // ENOEXEC
    "Bad file number",                                  // EBADF
    "No children",                                      // ECHILD
    "Resource deadlock avoided",                        // EDEADLK
    "Not enough memory",                                // ENOMEM
    "Permission denied",                                // EACCES
    "Bad address",                                      // EFAULT
    "Block device required",                            // ENOTBLK
    "Resource busy",                                    // EBUSY
    "File exists",                                      // EEXIST
    "Cross-device link",                                // EXDEV
    "No such device",                                   // ENODEV
    "Not a directory",                                  // ENOTDIR
    "Is a directory",                                   // EISDIR
    "Invalid argument",                                 // EINVAL
    "Too many open files in system",                    // ENFILE
    "Too many open files",                              // EMFILE
    "Inappropriate ioctl",                              // ENOTTY
    "Text file busy",                                   // ETXTBSY
    "File too large",                                   // EFBIG
    "Disk full",                                        // ENOSPC
    "Invalid seek",                                     // ESPIPE
    "Read-only file system",                            // EROFS
    "Too many links",                                   // EMLINK
    "Broken pipe",                                      // EPIPE
    "Domain error",                                     // EDOM
    "Result too large",                                 // ERANGE
    "Resource temporarily unavailable",                 // EAGAIN
    "Operation now in progress",                        // EINPROGRESS
    "Operation already in progress",                    // EALREADY
    "Socket operation on non-socket",                   // ENOTSOCK
    "Destination address required",                     // EDESTADDRREQ
    "Message too long",                                 // EMSGSIZE
    "Protocol wrong type for socket",                   // EPROTOTYPE
    "Option not supported by protocol",                 // ENOPROTOOPT
    "Protocol not supported",                           // EPROTONOSUPPORT
    "Socket type not supported",                        // ESOCKTNOSUPPORT
    "Operation not supported on socket",                // EOPNOTSUPP
    "Protocol family not supported",                    // EPFNOSUPPORT
    "Address family not supported by protocol family",  // EAFNOSUPPORT
    "Address already in use",                           // EADDRINUSE
    "Can't assign requested address",                   // EADDRNOTAVAIL
    "Network is down",                                  // ENETDOWN
    "Network is unreachable",                           // ENETUNREACH
    "Network dropped connection on reset",              // ENETRESET
    "Software caused connection abort",                 // ECONNABORTED
    "Connection reset by peer",                         // ECONNRESET
    "No buffer space available",                        // ENOBUFS
    "Socket is already connected",                      // EISCONN
    "Socket is not connected",                          // ENOTCONN
    "Can't send after socket shutdown",                 // ESHUTDOWN
    "Too many references: can't splice",                // ETOOMANYREFS
    "Connection timed out",                             // ETIMEDOUT
    "Connection refused",                               // ECONNREFUSED
    "Too many levels of symbolic links",                // ELOOP
    "File name too long",                               // ENAMETOOLONG
    "Host is down",                                     // EHOSTDOWN
    "No route to host",                                 // EHOSTUNREACH
    "Directory not empty",                              // ENOTEMPTY
    kUnused, kUnused, kUnused, kUnused, kUnused,        // 67 to 71
    kUnused, kUnused, kUnused, kUnused, kUnused,        // 72 to 76
    "No locks available",                               // ENOLCK
    "Function not implemented",                         // ENOSYS
};

// One more than the highest index: with ENOSYS at 78 it is 79. Code that indexes the array must
// first check that the value is at least 0 and below this count, or it reads outside the array.
// The count is computed from the array, so it follows when lines are added.
const int sys_nerr = sizeof(sys_errlist) / sizeof(sys_errlist[0]);

}  // extern "C"

// Catches a lost or extra line: with one placeholder missing the array has 78 entries instead of
// 79 and the build stops. Two swapped lines keep the count and pass, so their order has to be
// checked by eye.
static_assert(sizeof(sys_errlist) / sizeof(sys_errlist[0]) == ENOSYS + 1);
